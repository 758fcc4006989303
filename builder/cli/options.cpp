/*
 * Turns the command line into a CommandLine. The first argument selects build, check, help or
 * version, and each command's parser walks the remaining arguments with ArgumentReader, which
 * accepts both "--name=value" and "--name value". Build options are matched against tables of
 * flag, text and string options, and then through a chain of Take functions (build, password,
 * identity, signing). Each Take function returns false for a name it does not own, so the next one
 * can try. Once every argument has been read, ParseBuild checks how the options combine, adds
 * implied flags and converts the texts to the target code page.
 */
#include "builder/cli/options.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "builder/base/errors.h"
#include "builder/cli/password_options.h"
#include "format/package_limits.h"
#include "format/run_after.h"

namespace {

// Returned for "help", "-h" or "--help" given as the command. The exit codes it lists are the
// values of ExitCode.
const char kMainHelp[] =
    "Usage: vellox-sfx build -o PACKAGE.exe [options] SOURCE\n"
    "       vellox-sfx build -o PACKAGE.exe --span SIZE --span-dir DIR [options] SOURCE\n"
    "       vellox-sfx check [--span-dir DIR] PACKAGE.exe\n"
    "\n"
    "Builds self-extracting ZIP packages for Windows and checks them.\n"
    "\n"
    "Commands:\n"
    "  build    make a package from a .zip file or a folder\n"
    "  check    verify a package as the extractor does when it starts\n"
    "\n"
    "'vellox-sfx COMMAND --help' tells more. 'vellox-sfx --version' shows the version.\n"
    "\n"
    "Exit codes: 0 success; 1 input refused, check failed, or a file could not be\n"
    "read or written; 2 the command line is wrong (or SOURCE_DATE_EPOCH is not a\n"
    "number). Messages go to standard error, reports and help to standard output.\n";

// Returned as the text when -h or --help appears among build's arguments before "--".
const char kBuildHelp[] =
    "Usage: vellox-sfx build -o PACKAGE.exe [options] SOURCE\n"
    "\n"
    "Makes PACKAGE.exe from the extractor stub and SOURCE, a .zip file or a folder.\n"
    "A folder is zipped: names with forward slashes, every folder as an entry,\n"
    "deflated where that helps, each file with its modification time; its contents\n"
    "are taken in order of their names. A .zip file is taken as it is, after it\n"
    "was checked to hold only what the extractor can unzip (stored or deflated\n"
    "entries, names of at most 200 bytes, traditional or AES encryption, sizes\n"
    "below 4 GiB). Ordinary ZIP tools can still open the package.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the package to write (required)\n"
    "  --stub FILE         the extractor stub (default: stub32.exe, found as below)\n"
    "  --folder TEXT       default folder to unzip to (at most 260 characters)\n"
    "  --message TEXT      message shown at start-up (at most 513 characters)\n"
    "  --question          the start-up message asks Yes/No; No ends the program\n"
    "  --okcancel          the start-up message asks OK/Cancel; Cancel ends it\n"
    "  --title TEXT        caption of the start-up message (at most 64 characters)\n"
    "  --setup-title       the main window is titled with the --title text, or\n"
    "                      \"Setup\" without one\n"
    "  --info TEXT         text that PACKAGE.exe -info shows (at most 511 characters)\n"
    "  --overwrite         \"Overwrite files without prompting\" starts ticked\n"
    "  --ask-password      ask for the password before unzipping; set by itself\n"
    "                      when the archive holds encrypted entries\n"
    "  --password TEXT     encrypt every file of a folder SOURCE (1 to 254 printable\n"
    "                      ASCII characters); for a .zip SOURCE, verify its\n"
    "                      encrypted entries. A password on the command line shows\n"
    "                      in process lists and CI logs: prefer the next two\n"
    "  --password-file FILE  the password is the first line of FILE\n"
    "  --password-env NAME   the password is the environment variable NAME\n"
    "  --encryption KIND   aes256 (the default), aes192, aes128: AES (AE-1/AE-2),\n"
    "                      which other ZIP tools read and which needs Windows 7 or\n"
    "                      later; zipcrypto: traditional ZIP encryption, weak, for\n"
    "                      packages that must start on older Windows\n"
    "  --auto              unzip at once and close when done (unattended); a\n"
    "                      start-up message still waits for a person, unless the\n"
    "                      package is started with -quiet\n"
    "  --skip-pe-headers   leave the PE headers out of the self-check, so that they\n"
    "                      can be changed after building (signing, checksum)\n"
    "  --no-crc            no self-check at all\n"
    "  --sign-with CERT KEY  sign the package with Authenticode (through\n"
    "                      osslsigncode): CERT the certificate (its chain may\n"
    "                      follow in the file), KEY its private key, PEM or DER;\n"
    "                      any signing option implies --skip-pe-headers\n"
    "  --sign-pkcs12 FILE  sign with the key and certificates of a PKCS#12 file\n"
    "  --sign-pkcs11-module LIB --sign-key URI --sign-cert FILE  sign with a key\n"
    "                      in a token or HSM: LIB its PKCS#11 module, URI the\n"
    "                      key (pkcs11:object=...), FILE its certificate (chain)\n"
    "  --sign-password-file FILE  the password of the key, the PKCS#12 file or\n"
    "                      the token (its PIN): the file, without its line end\n"
    "  --sign-password-env NAME  the same from the environment variable NAME\n"
    "  --timestamp URL     timestamp the signature at this RFC 3161 authority;\n"
    "                      repeatable: the next is tried when one does not answer\n"
    "  --icon FILE.ico     the package's icon, in place of the stub's own\n"
    "  --version-info KEY=VALUE  a text of the package's version resource, such as\n"
    "                      ProductName=..., FileDescription=..., CompanyName=...,\n"
    "                      LegalCopyright=..., FileVersion=1.2.3.4; repeatable\n"
    "  --span SIZE         spread the package over disks of SIZE bytes each (a\n"
    "                      number, or with k or m behind it: 1440k, 1m, 100000)\n"
    "  --span-dir DIR      with --span: write the set into DIR, one folder per\n"
    "                      disk (disk1, disk2, ...), each with the disk's volume\n"
    "                      label in .windows-label (PKBACK# 001, ...)\n"
    "  --all-volumes-exe   with --span: disk 1 holds the package with its part of\n"
    "                      the archive, and the later volumes are named .EXE too;\n"
    "                      without it disk 1 holds the package and a .ZIP volume,\n"
    "                      and the later volumes are .ZIP files\n"
    "  --codepage N        the ANSI code page of the Windows systems the package is\n"
    "                      for (default 1252; 874, 932, 936, 949, 950, 1250 to\n"
    "                      1258): the texts are converted into it, and entry names\n"
    "                      are judged as it reads them\n"
    "  --follow-links      take what a folder SOURCE's symbolic links point to also\n"
    "                      when that lies outside the folder\n"
    "  --run \"PROGRAM [ARGUMENTS]\"  after a complete unzip, start PROGRAM (a .exe\n"
    "                      or .msi file entry of SOURCE) from the unzip-to folder,\n"
    "                      wait for it and every process it starts, and end with\n"
    "                      its exit code; ARGUMENTS reach it byte for byte, after\n"
    "                      the quoted path of PROGRAM\n"
    "  --quiet-args TEXT   with --run: appended to ARGUMENTS when the package runs\n"
    "                      with -quiet (a silent install: --quiet-args /S)\n"
    "  --temp              with --run: unzip into a new folder under the user's\n"
    "                      temporary folder without asking, and delete what was\n"
    "                      unzipped there once the program has ended; a --run\n"
    "                      package without --folder always does so\n"
    "  --elevate           the package asks Windows for administrator rights\n"
    "                      (requireAdministrator); without it, the rights of\n"
    "                      whoever starts it (asInvoker)\n"
    "  -q, --quiet         no summary and no progress line (warnings and errors\n"
    "                      still go to standard error)\n"
    "  -h, --help          show this text\n"
    "\n"
    "The --folder text may start with a known folder, resolved where the package\n"
    "runs: %ProgramFiles%, %LocalAppData%, %AppData%, %UserProfile%, %Desktop%,\n"
    "%Documents% or %Temp%, followed by nothing or a backslash; no other % is taken.\n"
    "\n"
    "The texts arrive as UTF-8 and are stored in the --codepage code page; a\n"
    "character it cannot hold is refused. A folder's names that are UTF-8 and\n"
    "not plain ASCII are stored flagged as UTF-8, and the extractor creates the\n"
    "files under those names whatever the user's code page; other names are\n"
    "stored as their bytes, read in the user's ANSI code page (a name that is\n"
    "not UTF-8 gets a warning). Names the extractor would refuse (device\n"
    "names such as AUX or CON, \":\", \"?\", \"*\", \"..\", a dot or blank at the\n"
    "end of a name) are refused here, each with its reason; \"./\" and doubled\n"
    "slashes are dropped. A symbolic link in a folder SOURCE is stored as the\n"
    "file or folder it points to when that lies inside the folder; a link that\n"
    "leads outside it, or nowhere, is refused unless --follow-links is given. The\n"
    "package is written to a temporary file beside PACKAGE.exe and renamed when\n"
    "complete; on any error nothing is left behind.\n"
    "\n"
    "Without --stub, stub32.exe is taken from the folder of vellox-sfx itself or,\n"
    "when it is not there, from ../share/vellox next to that folder, where\n"
    "'cmake --install' puts it; a moved install tree still finds it.\n"
    "\n"
    "While it works, vellox-sfx shows a progress line on standard error when that\n"
    "is a terminal. When done it prints a summary on standard output: files,\n"
    "folders, original and compressed size, ratio, package size, the package's\n"
    "flags, and the files written (every volume of a spanned set).\n"
    "\n"
    "Reproducible packages: with SOURCE_DATE_EPOCH set (seconds since 1970), the\n"
    "same inputs give the same bytes. Entry times later than it become it, times\n"
    "are stored as UTC, the stub's link time is clamped to it, and AES salts and\n"
    "encryption headers follow from the password and the entry. Entries are\n"
    "always sorted by name and stored with fixed Unix modes (only a file's\n"
    "execute bit is kept).\n"
    "\n"
    "A spanned set is started from drive A: with disk 1 in it; the extractor asks\n"
    "for each further disk by its label. With --span only the file name of\n"
    "PACKAGE.exe is used: every volume file is named after it, its extension\n"
    "replaced by .EXE or .ZIP, and the set goes into DIR, which must not hold\n"
    "disk folders yet. No disk holds more than SIZE bytes of files. ZIP tools\n"
    "read the set as a split archive once its volume files are copied into one\n"
    "folder as NAME.z01, NAME.z02, ... and the last one as NAME.zip\n"
    "(zip -s 0 NAME.zip --out whole.zip joins them).\n"
    "\n"
    "Exit codes: 0 package written; 1 input refused or a file could not be read\n"
    "or written; 2 the command line is wrong (or SOURCE_DATE_EPOCH is not a\n"
    "number).\n";

// Returned for -h or --help anywhere among check's arguments, because check gives "--" no meaning
// of its own.
const char kCheckHelp[] =
    "Usage: vellox-sfx check [--span-dir DIR] [--codepage N] [--password TEXT] PACKAGE.exe\n"
    "\n"
    "Verifies what the extractor verifies when it starts (its header, the CRC-32\n"
    "of the stub part, the entry point, the end record, the complete marker) and\n"
    "that the archive's offsets count from the start of the file and agree with\n"
    "each other, walking the records as the extractor does. The local headers\n"
    "that the extractor reads must agree with the central directory that ZIP\n"
    "tools list: an entry in one and not the other, or a name, size, method or\n"
    "CRC-32 that differs, fails the check. Every entry is decoded and its CRC-32\n"
    "verified (an encrypted one with --password), every name is judged as the\n"
    "extractor judges it, and names that differ only in letter case get a\n"
    "warning. Prints the header's fields, the flags by name and the five texts.\n"
    "\n"
    "A signed package's Authenticode signature is verified: its digest computed\n"
    "anew over the file, and its page hashes where it has them (a package changed\n"
    "after signing fails), the signature over the digest, the signer's chain as\n"
    "far as the package holds it (the trust in its root is the system's to\n"
    "judge), and an RFC 3161 timestamp: its signature, that it covers the\n"
    "package's signature, its time and authority. The chain is judged at the\n"
    "timestamp's time, or now without one.\n"
    "\n"
    "For a spanned package only the stub part is checked, unless --span-dir names\n"
    "the folder of the set's disk folders: then every volume is checked as well\n"
    "(names, labels, the walk across the disks, the central directory).\n"
    "\n"
    "Options:\n"
    "  --span-dir DIR      the folder of a spanned set's disk folders\n"
    "  --codepage N        the ANSI code page the package is for (default 1252)\n"
    "  --password TEXT     the password of encrypted entries, to verify their data\n"
    "                      (AES entries: authentication code and CRC-32); seen in\n"
    "                      process lists: prefer --password-file FILE or\n"
    "                      --password-env NAME\n"
    "  -h, --help          show this text\n"
    "\n"
    "Exit codes: 0 the extractor would accept the package; 1 it would not (the\n"
    "reason follows on standard error), or the file could not be read; 2 the\n"
    "command line is wrong.\n";

// A switch without a value that ORs its bits into options.flags; giving it twice has the same
// effect as giving it once.
struct FlagOption {
    const char* name;
    uint32_t flags;
};

// --okcancel also carries the question bit, so ParseBuild's rule that a question needs --message
// covers both options. TakeBuildOption refuses "=value" on every entry here.
const FlagOption kFlagOptions[] = {
    {"--question", SFX_STARTUP_QUESTION},
    {"--okcancel", SFX_STARTUP_QUESTION | SFX_STARTUP_OKCANCEL},
    {"--setup-title", SFX_SETUP_TITLE},
    {"--overwrite", SFX_OVERWRITE_DEFAULT},
    {"--ask-password", SFX_ASK_PASSWORD},
    {"--auto", SFX_UNATTENDED},
    {"--skip-pe-headers", SFX_CRC_SKIP_PE_HEADERS},
    {"--all-volumes-exe", SFX_ALL_VOLUMES_EXE},
};

// A member pointer into BuildOptions, so a single loop in TakeBuildOption can set any of these
// strings. A repeated option keeps its last value.
struct TextOption {
    const char* name;
    std::string BuildOptions::*field;
};

// -o and --output share a field. Whether --span-dir was given is later judged by emptiness, so an
// empty --span-dir counts as not given.
const TextOption kTextOptions[] = {
    {"-o", &BuildOptions::output},
    {"--output", &BuildOptions::output},
    {"--stub", &BuildOptions::stub},
    {"--span-dir", &BuildOptions::spanDir},
};

// index selects a slot in options.strings; the COMMAND_ constants name the slots.
struct StringOption {
    const char* name;
    int index;
};

// These four texts are converted to the target code page at the end of ParseBuild, after
// KnownFolderFlag has examined the folder in its UTF-8 form. --title also sets SFX_CUSTOM_TITLE.
const StringOption kStringOptions[] = {
    {"--folder", COMMAND_FOLDER},
    {"--message", COMMAND_STARTUP_MESSAGE},
    {"--title", COMMAND_TITLE},
    {"--info", COMMAND_INFO},
};

// The build options handled by name outside the tables (TakeBuildOption,
// TakeIdentityOption, the help test in ParseBuild).
const char* const kOtherBuildOptions[] = {"--no-crc", "-q", "--quiet", "--span", "--icon", "--version-info", "--sign-with",
                                          "--sign-pkcs12", "--sign-pkcs11-module", "--sign-key", "--sign-cert",
                                          "--sign-password-file", "--sign-password-env", "--timestamp",
                                          "--codepage", "--follow-links", "--run", "--quiet-args", "--temp", "--elevate", "--password",
                                          "--password-file", "--password-env", "--encryption", "-h", "--help"};
// Used only to list the names in the unknown-option message. ParseCheck matches these names in its
// own code.
const char* const kCheckOptions[] = {"--span-dir", "--codepage", "--password", "--password-file", "--password-env", "-h", "--help"};

// Lists every build option, separated by spaces, for the unknown-option message: the table names
// in table order, then the others. The list starts "-o --output --stub --span-dir --folder".
std::string BuildOptionNames() {
    std::string names;
    auto add = [&names](const char* name) { names += (names.empty() ? "" : " ") + std::string(name); };
    for (const TextOption& option : kTextOptions) add(option.name);
    for (const StringOption& option : kStringOptions) add(option.name);
    for (const FlagOption& option : kFlagOptions) add(option.name);
    for (const char* name : kOtherBuildOptions) add(name);
    return names;
}

std::string CheckOptionNames() {
    std::string names;
    for (const char* name : kCheckOptions) names += (names.empty() ? "" : " ") + std::string(name);
    return names;
}

// Both commands test for help before any other handling of an argument.
bool IsHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

// Allowing at most five digits means stoul can neither overflow nor throw. Which numbers are valid
// is left to MakeTargetCodePage; "1252" passes this test, while "12a" and "-1" do not.
TargetCodePage ParseCodePage(const std::string& text) {
    bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) throw UsageError(std::string("--codepage takes a number such as 1252 or 932, not '") + text + "'");
    return MakeTargetCodePage(unsigned(std::stoul(text)));
}

// Walks the arguments of one command: options (with "--name=value" or
// "--name value") and operands; "--" ends the options.
class ArgumentReader {
public:
    // first is the index of the first argument after the command word; both parsers pass 2.
    ArgumentReader(int argc, char** argv, int first) : argc_(argc), argv_(argv), next_(first) {}
    bool Done() const { return next_ >= argc_; }
    // Callers test Done before calling; Next itself does not check.
    std::string Next() { return argv_[next_++]; }
    // An inline value wins even when empty, so "--folder=" gives an empty text, while a bare
    // "--folder" as the last argument is a UsageError. Otherwise the next argument is taken
    // whatever it looks like: "--title -x" sets the title to "-x".
    std::string ValueOf(const std::string& option, const std::string& inlineValue, bool hasInline) {
        if (hasInline) return inlineValue;
        if (Done()) throw UsageError(option + " needs a value");
        return Next();
    }

private:
    int argc_;
    char** argv_;
    int next_;
};

struct SigningTextOption {
    const char* name;
    std::string SigningOptions::*field;
};

// Each entry sets one field. The two key sources among them also set the key kind; if both are
// given, CheckSigning refuses them by counting names.
const SigningTextOption kSigningTextOptions[] = {
    {"--sign-pkcs12", &SigningOptions::pkcs12},
    {"--sign-pkcs11-module", &SigningOptions::pkcs11Module},
    {"--sign-key", &SigningOptions::key},
    {"--sign-cert", &SigningOptions::certificate},
    {"--sign-password-file", &SigningOptions::passwordFile},
    {"--sign-password-env", &SigningOptions::passwordEnv},
};

// The key to sign with, where its password comes from, and --timestamp URL.
bool TakeSigningOption(const std::string& name, bool hasInline, const std::string& inlineValue, ArgumentReader& args,
                       SigningOptions& signing) {
    // --sign-with takes two values. The first may be inline (--sign-with=CERT KEY), but KEY is
    // always the next argument.
    if (name == "--sign-with") {
        signing.certificate = args.ValueOf(name, inlineValue, hasInline);
        if (args.Done()) throw UsageError("--sign-with takes two files: CERT KEY");
        signing.key = args.Next();
        if (signing.certificate.empty() || signing.key.empty()) throw UsageError("--sign-with takes two files: CERT KEY");
        signing.kind = SigningKeyKind::PemPair;
        return true;
    }
    if (name == "--timestamp") {
        std::string url = args.ValueOf(name, inlineValue, hasInline);
        // rfind at position 0 can only match at the start, so this is a prefix test. Each accepted
        // URL is appended, so the given order is kept.
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            throw UsageError("--timestamp takes the URL of an RFC 3161 time-stamp authority (http:// or https://), not '" + url + "'");
        }
        signing.timestampUrls.push_back(url);
        return true;
    }
    for (const SigningTextOption& option : kSigningTextOptions) {
        if (name != option.name) continue;
        signing.*option.field = args.ValueOf(name, inlineValue, hasInline);
        // All six options refuse an empty value, so CheckSigning can tell from emptiness whether
        // passwordFile or passwordEnv was given.
        if ((signing.*option.field).empty()) throw UsageError(name + " is empty");
        if (name == "--sign-pkcs12") signing.kind = SigningKeyKind::Pkcs12;
        if (name == "--sign-pkcs11-module") signing.kind = SigningKeyKind::Pkcs11;
        return true;
    }
    // Returning false hands the name back up the chain, which ends in ParseBuild's unknown-option
    // error.
    return false;
}

// One key and what goes with it, or nothing of signing at all.
void CheckSigning(const BuildOptions& options, const std::vector<std::string>& given) {
    // Counts names in given rather than reading the fields, so repeating one key option, such as
    // --sign-pkcs12 twice, also counts as two keys.
    const SigningOptions& signing = options.signing;
    int keys = 0;
    for (const char* option : {"--sign-with", "--sign-pkcs12", "--sign-pkcs11-module"}) {
        keys += int(std::count(given.begin(), given.end(), option));
    }
    if (keys > 1) throw UsageError("give one key to sign with: --sign-with, --sign-pkcs12 or --sign-pkcs11-module");
    // --sign-key and --sign-cert belong only to the PKCS#11 kind, and that kind needs both of
    // them.
    bool pkcs11 = signing.kind == SigningKeyKind::Pkcs11;
    for (const char* option : {"--sign-key", "--sign-cert"}) {
        bool present = std::count(given.begin(), given.end(), option) != 0;
        if (present && !pkcs11) throw UsageError(std::string(option) + " goes with --sign-pkcs11-module");
        if (!present && pkcs11) throw UsageError(std::string("--sign-pkcs11-module needs ") + option);
    }
    // A PIN in the key's URI would stand on osslsigncode's command line.
    if (pkcs11 && signing.key.find("pin-value=") != std::string::npos) {
        throw UsageError("--sign-key: give the token's PIN by --sign-password-file or --sign-password-env, not as "
                         "pin-value in the URI");
    }
    // Both fields are non-empty only when both options were given, because empty values were
    // refused when they were read.
    if (!signing.passwordFile.empty() && !signing.passwordEnv.empty()) {
        throw UsageError("give the password one way: --sign-password-file or --sign-password-env");
    }
    // Without a key, the password and timestamp options have nothing to apply to and are refused.
    // The spanning test below applies only to a signed package.
    if (signing.kind == SigningKeyKind::None) {
        for (const char* option : {"--sign-password-file", "--sign-password-env", "--timestamp"}) {
            if (std::count(given.begin(), given.end(), option)) {
                throw UsageError(std::string(option) + " goes with a key: --sign-with, --sign-pkcs12 or --sign-pkcs11-module");
            }
        }
        return;
    }
    if (options.spanSize != 0) throw UsageError("signing signs one package file, not a spanned set");
}

// --icon FILE.ico, --version-info KEY=VALUE (repeatable) and the signing options.
bool TakeIdentityOption(const std::string& name, bool hasInline, const std::string& inlineValue, ArgumentReader& args,
                        BuildOptions& options) {
    if (name == "--icon") {
        options.identity.icon = args.ValueOf(name, inlineValue, hasInline);
        // An empty path is refused here; ordinary text options such as --stub accept one.
        if (options.identity.icon.empty()) throw UsageError("--icon is empty");
        return true;
    }
    if (name == "--version-info") {
        std::string pair = args.ValueOf(name, inlineValue, hasInline);
        // Splits at the first '=', so the value may itself contain '='. Without any '=', substr(0,
        // npos) passes the whole text as the key, and the npos test refuses it.
        size_t equals = pair.find('=');
        std::string key = StandardVersionKey(pair.substr(0, equals));
        // An empty result from StandardVersionKey marks a key outside the listed names.
        if (equals == std::string::npos || key.empty()) {
            throw UsageError("--version-info takes KEY=VALUE with KEY one of Comments, CompanyName, FileDescription, "
                             "FileVersion, InternalName, LegalCopyright, LegalTrademarks, OriginalFilename, "
                             "PrivateBuild, ProductName, ProductVersion, SpecialBuild; not '" + pair + "'");
        }
        // Every occurrence is appended, including a repeated key.
        options.identity.versionTexts.emplace_back(key, pair.substr(equals + 1));
        return true;
    }
    return TakeSigningOption(name, hasInline, inlineValue, args, options.signing);
}

bool TakeBuildOption(const std::string& name, bool hasInline, const std::string& inlineValue, ArgumentReader& args,
                     BuildOptions& options) {
    // Names are tried in a fixed order: the flag table, the single switches and valued options,
    // the password options, the text and string tables, then identity and signing. The first owner
    // found stores the value, and each switch throws on "=value" instead of ignoring it.
    for (const FlagOption& option : kFlagOptions) {
        if (name != option.name) continue;
        if (hasInline) throw UsageError(name + " takes no value");
        options.flags |= option.flags;
        return true;
    }
    if (name == "--no-crc") {
        if (hasInline) throw UsageError(name + " takes no value");
        options.stubCrc = false;
        return true;
    }
    if (name == "-q" || name == "--quiet") {
        if (hasInline) throw UsageError(name + " takes no value");
        options.quiet = true;
        return true;
    }
    if (name == "--span") {
        // ParseSpanSize returns a byte count that is already at most 2 GiB - 1.
        options.spanSize = ParseSpanSize(args.ValueOf(name, inlineValue, hasInline));
        return true;
    }
    if (name == "--codepage") {
        options.codePage = ParseCodePage(args.ValueOf(name, inlineValue, hasInline));
        return true;
    }
    if (name == "--follow-links") {
        if (hasInline) throw UsageError(name + " takes no value");
        options.followLinks = true;
        return true;
    }
    if (name == "--run") {
        options.run = args.ValueOf(name, inlineValue, hasInline);
        if (options.run.empty()) throw UsageError("--run is empty");
        return true;
    }
    if (name == "--quiet-args") {
        options.quietArgs = args.ValueOf(name, inlineValue, hasInline);
        // The three-argument string is needed because a plain literal would end at the NUL. Any
        // one of the three bytes is refused.
        if (options.quietArgs.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) {
            throw UsageError("--quiet-args holds a NUL or a line break, which no Windows command line can carry");
        }
        return true;
    }
    // The value is passed as a lambda, so reading it, which may consume the next argument, is left
    // to TakePasswordOption.
    if (TakePasswordOption(name, [&] { return args.ValueOf(name, inlineValue, hasInline); }, &options.password,
                           &options.aesStrength)) {
        return true;
    }
    if (name == "--temp" || name == "--elevate") {
        if (hasInline) throw UsageError(name + " takes no value");
        (name == "--temp" ? options.temp : options.identity.elevate) = true;
        return true;
    }
    for (const TextOption& option : kTextOptions) {
        if (name != option.name) continue;
        options.*option.field = args.ValueOf(name, inlineValue, hasInline);
        return true;
    }
    for (const StringOption& option : kStringOptions) {
        if (name != option.name) continue;
        options.strings[size_t(option.index)] = args.ValueOf(name, inlineValue, hasInline);
        // SFX_CUSTOM_TITLE is set even for an empty title, as in --title=.
        if (option.index == COMMAND_TITLE) options.flags |= SFX_CUSTOM_TITLE;
        return true;
    }
    return TakeIdentityOption(name, hasInline, inlineValue, args, options);
}

// A folder that starts with a known folder gets SFX_KNOWN_FOLDER; any other
// "%" would reach the file system as it stands.
uint32_t KnownFolderFlag(const std::string& folder) {
    int length = 0;
    const KnownFolder* known = FindKnownFolder(folder.c_str(), &length);
    // The search for a further '%' starts after the part FindKnownFolder matched, so the '%' signs
    // of a recognised prefix do not count. Text with no '%' beyond that part returns the flag when
    // a folder matched, and 0 otherwise.
    size_t percent = folder.find('%', size_t(length));
    if (percent == std::string::npos) return known != nullptr ? uint32_t(SFX_KNOWN_FOLDER) : 0u;
    size_t end = folder.find('%', percent + 1);
    std::string names;
    for (const KnownFolder& k : knownFolders) names += std::string(names.empty() ? "" : ", ") + k.name;
    // Any '%' left over is refused; the remaining tests only pick the message. The general message
    // covers an unclosed '%', a '%' after a known prefix, and a '%' that is not at the start.
    if (end == std::string::npos || known != nullptr || percent != 0) {
        throw UsageError("--folder: a % other than a known folder at the start is not taken; the known folders are " + names);
    }
    // What remains starts with a closed %NAME% that was not accepted as a prefix. If %NAME% on its
    // own is known, the fault is the character after it; otherwise NAME is unknown.
    std::string name = folder.substr(0, end + 1);
    if (FindKnownFolder(name.c_str(), &length) != nullptr) {
        throw UsageError("--folder: " + name + " is followed by '" + folder.substr(end + 1, 1) +
                         "'; a known folder is followed by a backslash or nothing");
    }
    throw UsageError("--folder: " + name + " is not a known folder; the known folders are " + names);
}

// Each char fails the test whether char is signed or unsigned, because bytes above 0x7E are either
// negative or above 0x7E. An empty password, which means none, passes.
void CheckPassword(const std::string& password) {
    if (password.size() > PASSWORD_MAX) throw UsageError("--password is longer than " + std::to_string(PASSWORD_MAX) + " characters, which the extractor reads");
    for (char c : password) {
        if (c < 0x20 || c > 0x7E) {
            throw UsageError("--password must be printable ASCII: other characters may not match what is typed on Windows");
        }
    }
}

CommandLine ParseBuild(int argc, char** argv) {
    CommandLine line;
    line.command = Command::Build;
    BuildOptions& options = line.build;
    // The default is set before the loop, so a --codepage argument overrides it.
    options.codePage = MakeTargetCodePage(DEFAULT_CODE_PAGE);
    ArgumentReader args(argc, argv, 2);
    std::string source;
    bool optionsEnded = false, passwordGiven = false, encryptionGiven = false;
    std::vector<std::string> given;  // the options' names, in order
    while (!args.Done()) {
        std::string arg = args.Next();
        // Help counts only before "--" and returns at once, so no other argument is checked.
        if (!optionsEnded && IsHelp(arg)) {
            line.command = Command::ShowText;
            line.text = kBuildHelp;
            return line;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            size_t equals = arg.find('=');
            bool hasInline = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
            std::string name = hasInline ? arg.substr(0, equals) : arg;
            std::string value = hasInline ? arg.substr(equals + 1) : "";
            if (!TakeBuildOption(name, hasInline, value, args, options)) {
                throw UsageError("unknown option " + name + "; build takes " + BuildOptionNames());
            }
            // given receives a name only after it was accepted, in order and with duplicates, for
            // CheckSigning's counts.
            passwordGiven = passwordGiven || name == "--password";
            given.push_back(name);
            encryptionGiven = encryptionGiven || name == "--encryption";
        } else if (source.empty() && !arg.empty()) {
            source = arg;
        } else {
            throw UsageError("more than one SOURCE: " + arg);
        }
    }
    // The combination checks run only after every argument has been read, so options may appear in
    // any order.
    if (options.output.empty()) throw UsageError("no package named: give -o PACKAGE.exe");
    if (source.empty()) throw UsageError("no SOURCE: give a .zip file or a folder");
    if ((options.flags & SFX_STARTUP_QUESTION) && options.strings[COMMAND_STARTUP_MESSAGE].empty()) {
        throw UsageError("--question and --okcancel ask the --message text; give one");
    }
    // An empty --password is caught here rather than when it is read. The --encryption test uses
    // the final password, whichever option supplied it.
    if (passwordGiven && options.password.empty()) throw UsageError("--password is empty");
    if (encryptionGiven && options.password.empty()) {
        throw UsageError("--encryption goes with --password, --password-file or --password-env");
    }
    bool spanDirGiven = !options.spanDir.empty();
    // Spanning needs both --span and --span-dir, and --all-volumes-exe only makes sense with them.
    if (options.spanSize != 0 && !spanDirGiven) throw UsageError("--span needs --span-dir DIR for the disk folders");
    if (options.spanSize == 0 && spanDirGiven) throw UsageError("--span-dir goes with --span SIZE");
    if (options.spanSize == 0 && (options.flags & SFX_ALL_VOLUMES_EXE)) throw UsageError("--all-volumes-exe goes with --span SIZE");
    CheckSigning(options, given);
    // Set after CheckSigning, so only an accepted key forces the PE headers out of the self-check.
    if (options.signing.kind != SigningKeyKind::None) options.flags |= SFX_CRC_SKIP_PE_HEADERS;
    // These tests run before --temp is implied for --run without --folder, so they judge only what
    // was given on the command line.
    if (options.temp && options.run.empty()) throw UsageError("--temp goes with --run: the folder is deleted after the program has run");
    if (!options.quietArgs.empty() && options.run.empty()) throw UsageError("--quiet-args goes with --run");
    if (options.temp && !options.strings[COMMAND_FOLDER].empty()) {
        throw UsageError("--temp unzips into a folder of its own; --folder names another: give one of them");
    }
    if (!options.run.empty() && options.spanSize != 0) throw UsageError("--run makes one package file, not a spanned set");
    // Without a folder of its own the package would unzip into the user's
    // temporary folder itself and start the program among whatever lies
    // there (a planted DLL): a private folder is the only safe place.
    if (!options.run.empty() && options.strings[COMMAND_FOLDER].empty()) options.temp = true;
    // Runs after every option has been read, so it judges the password whichever option supplied
    // it.
    CheckPassword(options.password);
    // The known-folder test sees the UTF-8 text before the conversion below rewrites it.
    options.flags |= KnownFolderFlag(options.strings[COMMAND_FOLDER]);
    // All four slots are converted, empty or not, and each passes its option name for ToCodePage's
    // messages.
    for (const StringOption& option : kStringOptions) {
        std::string& text = options.strings[size_t(option.index)];
        text = ToCodePage(text, options.codePage, option.name);
    }
    options.source = source;
    return line;
}

// check has no "--": the first argument that is not an option becomes PACKAGE.exe, and a second
// one is refused.
CommandLine ParseCheck(int argc, char** argv) {
    CommandLine line;
    line.command = Command::Check;
    line.check.codePage = MakeTargetCodePage(DEFAULT_CODE_PAGE);
    ArgumentReader args(argc, argv, 2);
    while (!args.Done()) {
        std::string arg = args.Next();
        if (IsHelp(arg)) {
            line.command = Command::ShowText;
            line.text = kCheckHelp;
            return line;
        }
        size_t equals = arg.find('=');
        // As in build, only "--" names may carry an inline value.
        bool hasInline = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
        std::string name = hasInline ? arg.substr(0, equals) : arg;
        std::string inlineValue = hasInline ? arg.substr(equals + 1) : "";
        if (name == "--span-dir") {
            line.check.spanDir = args.ValueOf(name, inlineValue, hasInline);
            // check refuses an empty --span-dir when reading it; build decides by emptiness later.
            if (line.check.spanDir.empty()) throw UsageError("--span-dir is empty");
            continue;
        }
        if (name == "--codepage") {
            line.check.codePage = ParseCodePage(args.ValueOf(name, inlineValue, hasInline));
            // Records an explicit choice, so that it can be told apart from the default value of
            // 1252.
            line.check.codePageGiven = true;
            continue;
        }
        // No strength is passed, because check takes no --encryption setting.
        if (TakePasswordOption(name, [&] { return args.ValueOf(name, inlineValue, hasInline); }, &line.check.password,
                               nullptr)) {
            continue;
        }
        // An argument that no branch above accepted and that looks like an option is unknown. -h
        // and --help never get this far.
        if (arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option " + name + "; check takes " + CheckOptionNames());
        if (!line.check.package.empty()) throw UsageError("check takes one PACKAGE.exe");
        line.check.package = arg;
    }
    if (line.check.package.empty()) throw UsageError("no package named: vellox-sfx check PACKAGE.exe");
    return line;
}

}  // namespace

// Reads leading digits, then an optional k/K or m/M. "1440k" gives 1440 × 1024 = 1,474,560, "1m"
// gives 1,048,576, and "12x" is refused.
uint64_t ParseSpanSize(const std::string& text) {
    const uint64_t kLargest = 0x7FFFFFFF;  // the extractor's file offsets are signed 32-bit
    size_t digits = 0;
    uint64_t value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + uint64_t(text[digits] - '0');
        // The value is checked after every digit, so a long number cannot overflow; "2147483648"
        // is refused at its last digit.
        if (value > kLargest) throw UsageError("--span " + text + " is larger than 2 GiB - 1 bytes, the most a volume can be");
        ++digits;
    }
    std::string unit = text.substr(digits);
    uint64_t multiplier = 1;
    if (unit == "k" || unit == "K") {
        multiplier = 1024;
    } else if (unit == "m" || unit == "M") {
        multiplier = 1024 * 1024;
    } else if (!unit.empty()) {
        // An unknown suffix clears digits, so the shared error below reports it just like text
        // without digits.
        digits = 0;
    }
    if (digits == 0) throw UsageError("--span takes a size such as 1440k, 1m or 100000, not '" + text + "'");
    // A value of zero with or without a unit, such as "0k", is refused.
    if (value == 0) throw UsageError("--span 0: a disk must hold something");
    // Dividing keeps the bound test from overflowing. For "2048m" the test 2048 > 2147483647 /
    // 1048576 = 2047 refuses it, while "2047m" = 2,146,435,072 passes.
    if (value > kLargest / multiplier) throw UsageError("--span " + text + " is larger than 2 GiB - 1 bytes, the most a volume can be");
    return value * multiplier;
}

CommandLine ParseCommandLine(int argc, char** argv) {
    if (argc < 2) throw UsageError("no command: use vellox-sfx build or vellox-sfx check");
    // argv[1] is the command. build and check parse everything after it, while help and --version
    // only set the text and leave the command at CommandLine's default.
    std::string command = argv[1];
    if (command == "build") return ParseBuild(argc, argv);
    if (command == "check") return ParseCheck(argc, argv);
    CommandLine line;
    if (IsHelp(command) || command == "help") {
        line.text = kMainHelp;
    } else if (command == "--version") {
        // VELLOX_VERSION is joined to the literals at compile time, so it must be defined as a
        // string literal wherever this file is compiled.
        line.text = "vellox-sfx " VELLOX_VERSION "\n";
    } else {
        throw UsageError("unknown command " + command + "; the commands are build and check");
    }
    return line;
}
