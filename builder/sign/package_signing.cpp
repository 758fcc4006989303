#include "builder/sign/package_signing.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "builder/base/errors.h"
#include "builder/base/file_io.h"

extern char** environ;

namespace {

const char kSigner[] = "osslsigncode";
enum { OUTPUT_MAX = 4096 };

// Runs the program found on PATH with no input and returns its exit status
// (-1 when it did not end normally); its output and errors go to output.
int Run(const std::vector<std::string>& args, std::string& output) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw Refusal(SystemError("cannot start", kSigner));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        if (spawned == ENOENT) {
            throw Refusal("--sign-with needs osslsigncode, which is not installed (the Debian package osslsigncode)");
        }
        errno = spawned;
        throw Refusal(SystemError("cannot start", kSigner));
    }
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0 && output.size() < OUTPUT_MAX) output.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// osslsigncode's own words on one line, without OpenSSL's error stack and
// the closing "Failed".
std::string OneLine(const std::string& output) {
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
        if (part == "Failed" || part.find(":error:") != std::string::npos) continue;
        line += (line.empty() ? "" : "; ") + part;
    }
    return line.empty() ? "no reason given" : line;
}

}  // namespace

void SignPackage(const std::string& unsignedPath, const std::string& signedPath, const std::string& certificate,
                 const std::string& key, std::optional<time_t> signingTime) {
    for (const std::string& file : {certificate, key}) {
        if (!IsRegularFile(file)) throw Refusal("--sign-with: " + file + " is not a file");
    }
    // osslsigncode refuses to write over a file.
    unlink(signedPath.c_str());
    std::string output;
    std::vector<std::string> command{kSigner, "sign", "-h", "sha256", "-certs", certificate, "-key", key, "-in", unsignedPath,
                                     "-out", signedPath};
    if (signingTime) command.insert(command.end(), {"-time", std::to_string(*signingTime)});
    int status = Run(command, output);
    if (status != 0) throw Refusal("osslsigncode could not sign the package: " + OneLine(output));
}
