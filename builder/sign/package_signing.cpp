/*
 * Builds osslsigncode command lines from SigningOptions and runs them through pipes. SignPackage
 * first runs "sign" with the options from KeyArguments and the password from ReadPassword, which
 * goes on standard input. When authorities are named, it then runs "add" into a side file and
 * renames that over the signed package. Run collects the program's output and errors together, and
 * OneLine shortens them into the Refusal message with the password masked.
 */
#include "builder/sign/package_signing.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "builder/base/errors.h"
#include "builder/base/file_io.h"

extern char** environ;

namespace {

const char kSigner[] = "osslsigncode";
// Output is appended only while below OUTPUT_MAX, so the kept text can pass it by at most one
// buffer of 512 bytes.
enum { OUTPUT_MAX = 4096, PASSWORD_MAX = 4096 };

// Runs the program found on PATH with `input` on its standard input and
// returns its exit status (-1 when it did not end normally); its output and
// errors go to output. The input is small enough for the pipe to hold it.
int Run(const std::vector<std::string>& args, const std::string& input, std::string& output) {
    int outFds[2], inFds[2];
    // O_CLOEXEC keeps the builder's pipe ends out of the child; the dup2 copies made onto 0, 1 and
    // 2 do not carry the flag, so the child keeps them.
    if (pipe2(outFds, O_CLOEXEC) != 0) throw Refusal(SystemError("cannot start", kSigner));
    if (pipe2(inFds, O_CLOEXEC) != 0) {
        close(outFds[0]);
        close(outFds[1]);
        throw Refusal(SystemError("cannot start", kSigner));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outFds[1], 1);
    // Standard output and standard error share one pipe, so both end up in output.
    posix_spawn_file_actions_adddup2(&actions, outFds[1], 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the child's ends must be closed: otherwise read never sees end of
    // file, and the child never sees its input end.
    close(outFds[1]);
    close(inFds[0]);
    if (spawned != 0) {
        close(outFds[0]);
        close(inFds[1]);
        if (spawned == ENOENT) {
            throw Refusal("signing needs osslsigncode, which is not installed (the Debian package osslsigncode)");
        }
        // posix_spawnp returns its error code instead of setting errno, so the code is copied into
        // errno before SystemError builds the message.
        errno = spawned;
        throw Refusal(SystemError("cannot start", kSigner));
    }
    // A child that never reads its input ends the write with EPIPE, not the builder.
    signal(SIGPIPE, SIG_IGN);
    // Partial writes resume at done and EINTR is retried; any other failure, such as EPIPE, stops
    // writing, and the input is then closed.
    for (size_t done = 0; done < input.size();) {
        ssize_t n = write(inFds[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    close(inFds[1]);
    char buffer[512];
    ssize_t n;
    // Reading goes on after the cap so that the child never blocks on a full pipe; it stops at end
    // of file or at an error other than EINTR.
    while ((n = read(outFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0 && output.size() < OUTPUT_MAX) output.append(buffer, size_t(n));
    }
    close(outFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// osslsigncode's own words on one line, without OpenSSL's error stack, its
// progress and advice, and the closing "Failed"; a password that shows up in
// them is blanked out.
std::string OneLine(const std::string& output, const std::string& password) {
    // For example, "Connecting to x\nbad key\nFailed\n" becomes "bad key"; lines are trimmed of
    // spaces and tabs, and of a trailing carriage return.
    std::string line;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string part = output.substr(start, end - start);
        start = end + 1;
        size_t first = part.find_first_not_of(" \t"), last = part.find_last_not_of(" \t\r");
        if (first == std::string::npos) continue;
        part = part.substr(first, last - first + 1);
        if (part == "Failed" || part.find(":error:") != std::string::npos || part.rfind("Connecting to ", 0) == 0 ||
            part.rfind("Use the ", 0) == 0) {
            continue;
        }
        line += (line.empty() ? "" : "; ") + part;
    }
    for (size_t at; !password.empty() && (at = line.find(password)) != std::string::npos;) line.replace(at, password.size(), "(password)");
    // When every line was dropped, the message still gives a reason.
    return line.empty() ? "no reason given" : line;
}

// The password from its file (without the line end behind it) or from the
// environment; empty when none is given.
std::string ReadPassword(const SigningOptions& signing) {
    std::string password;
    // A password file takes precedence over an environment variable when both are named.
    if (!signing.passwordFile.empty()) {
        if (!IsRegularFile(signing.passwordFile)) throw Refusal("--sign-password-file: " + signing.passwordFile + " is not a file");
        InputFile file(signing.passwordFile);
        if (file.Size() > PASSWORD_MAX) {
            throw Refusal("--sign-password-file: " + signing.passwordFile + " holds more than " + std::to_string(PASSWORD_MAX) +
                          " bytes, more than a password");
        }
        // The size is checked before reading, and ReadUpTo also reads at most PASSWORD_MAX bytes.
        std::vector<uint8_t> bytes = file.ReadUpTo(0, PASSWORD_MAX);
        password.assign(bytes.begin(), bytes.end());
        // Only one line end is removed: "secret\r\n" gives "secret", while "secret\n\n" gives
        // "secret\n".
        if (!password.empty() && password.back() == '\n') password.pop_back();
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else if (!signing.passwordEnv.empty()) {
        const char* value = getenv(signing.passwordEnv.c_str());
        // An unset variable is refused, but a variable set to an empty value gives an empty
        // password.
        if (value == nullptr) throw Refusal("--sign-password-env: the environment holds no " + signing.passwordEnv);
        password = value;
        if (password.size() > PASSWORD_MAX) {
            throw Refusal("--sign-password-env: " + signing.passwordEnv + " holds more than " + std::to_string(PASSWORD_MAX) +
                          " bytes, more than a password");
        }
    }
    return password;
}

void RequireFile(const char* option, const std::string& path) {
    if (!IsRegularFile(path)) throw Refusal(std::string(option) + ": " + path + " is not a file");
}

// osslsigncode's options that name the key and its certificate.
std::vector<std::string> KeyArguments(const SigningOptions& signing) {
    // Each file is checked before it is named; the PKCS#11 key is a URI, so it is not checked.
    // None adds no key options.
    switch (signing.kind) {
    case SigningKeyKind::PemPair:
        RequireFile("--sign-with", signing.certificate);
        RequireFile("--sign-with", signing.key);
        return {"-certs", signing.certificate, "-key", signing.key};
    case SigningKeyKind::Pkcs12:
        RequireFile("--sign-pkcs12", signing.pkcs12);
        return {"-pkcs12", signing.pkcs12};
    case SigningKeyKind::Pkcs11:
        RequireFile("--sign-pkcs11-module", signing.pkcs11Module);
        RequireFile("--sign-cert", signing.certificate);
        return {"-pkcs11module", signing.pkcs11Module, "-certs", signing.certificate, "-key", signing.key};
    case SigningKeyKind::None:
        break;
    }
    return {};
}

}  // namespace

void SignPackage(const std::string& unsignedPath, const std::string& signedPath, const SigningOptions& signing,
                 std::optional<time_t> signingTime) {
    std::vector<std::string> command{kSigner, "sign", "-h", "sha256"};
    std::vector<std::string> key = KeyArguments(signing);
    command.insert(command.end(), key.begin(), key.end());
    std::string password = ReadPassword(signing);
    // "-readpass -" is added whenever a source is named, even when the password read from it is
    // empty.
    if (!signing.passwordFile.empty() || !signing.passwordEnv.empty()) command.insert(command.end(), {"-readpass", "-"});
    if (signingTime) command.insert(command.end(), {"-time", std::to_string(*signingTime)});
    command.insert(command.end(), {"-in", unsignedPath, "-out", signedPath});
    // osslsigncode refuses to write over a file.
    unlink(signedPath.c_str());
    std::string output;
    if (Run(command, password, output) != 0) throw Refusal("osslsigncode could not sign the package: " + OneLine(output, password));
    if (signing.timestampUrls.empty()) return;

    std::string stamped = signedPath + ".timestamped";
    std::vector<std::string> add{kSigner, "add"};
    std::string tried;
    // All URLs go to one "add" run as repeated -ts options; tried lists them for the message, for
    // example "a, b".
    for (const std::string& url : signing.timestampUrls) {
        add.insert(add.end(), {"-ts", url});
        tried += (tried.empty() ? "" : ", ") + url;
    }
    add.insert(add.end(), {"-in", signedPath, "-out", stamped});
    // The side file is removed before the run and again when the run fails, so no stale stamp is
    // left behind.
    unlink(stamped.c_str());
    output.clear();
    // The input is empty, so the child's standard input is closed at once.
    if (Run(add, "", output) != 0) {
        unlink(stamped.c_str());
        throw Refusal("no time-stamp authority answered (tried " + tried + "): " + OneLine(output, password));
    }
    if (rename(stamped.c_str(), signedPath.c_str()) != 0) {
        // errno is saved across the unlink so that the message reports the rename's own error.
        int error = errno;
        unlink(stamped.c_str());
        errno = error;
        throw Refusal(SystemError("cannot rename the timestamped package to", signedPath));
    }
}
