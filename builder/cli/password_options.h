// Where a password comes from: --password TEXT (seen by anyone who can list
// the processes, and kept in shell histories and CI logs), --password-file
// FILE or --password-env NAME; and, for build, --encryption.
#pragma once

#include <functional>
#include <string>

// Takes the option `name` when it is one of the password options (or, with
// aesStrength, --encryption): value() gives its value. Throws UsageError for
// an empty password, an unreadable file, an unset variable or an unknown
// encryption. False for any other option.
bool TakePasswordOption(const std::string& name, const std::function<std::string()>& value, std::string* password,
                        int* aesStrength);
