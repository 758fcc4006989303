/*
 * Recognizes the password options and --encryption one option at a time. value() is called only
 * after the name matches, so another option's value is never taken. The password comes from the
 * option's text, a file's first line or an environment variable, and each of these sources refuses
 * an empty result. --encryption maps aes256, aes192 and aes128 to strengths 3, 2 and 1 and
 * zipcrypto to 0, and is taken only when aesStrength is given; without it, the name falls through
 * and gives false.
 */
#include "builder/cli/password_options.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "builder/base/errors.h"

namespace {

const char* const kPasswordOptionNames[] = {"--password", "--password-file", "--password-env"};

// The file's first line, without its line end.
std::string ReadPasswordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("--password-file " + path + ": cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With no newline, find gives npos and substr keeps the whole file; a CRLF line end leaves a
    // '\r', which the next line drops.
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace

bool TakePasswordOption(const std::string& name, const std::function<std::string()>& value, std::string* password,
                        int* aesStrength) {
    if (name == "--encryption" && aesStrength != nullptr) {
        std::string kind = value();
        if (kind == "aes256" || kind == "aes192" || kind == "aes128") {
            *aesStrength = kind == "aes256" ? 3 : kind == "aes192" ? 2 : 1;
        } else if (kind == "zipcrypto") {
            *aesStrength = 0;
        } else {
            throw UsageError("--encryption takes aes256, aes192, aes128 or zipcrypto, not '" + kind + "'");
        }
        return true;
    }
    std::string given;  // how the message names where the password came from
    if (name == kPasswordOptionNames[0]) {
        *password = value();
        given = name;
    } else if (name == kPasswordOptionNames[1]) {
        std::string path = value();
        *password = ReadPasswordFile(path);
        given = name + " " + path;
    } else if (name == kPasswordOptionNames[2]) {
        std::string variable = value();
        const char* text = getenv(variable.c_str());
        if (text == nullptr) throw UsageError("--password-env " + variable + ": the environment variable is not set");
        *password = text;
        given = name + " " + variable;
    } else {
        return false;
    }
    if (password->empty()) throw UsageError(given + " is empty");
    return true;
}
