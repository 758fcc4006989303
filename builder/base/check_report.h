// A report of labelled lines: the check command's findings with the reasons
// the extractor would refuse the package, and the build command's summary.
#pragma once

#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

class Report {
public:
    explicit Report(std::ostream& out) : out_(out) {}
    void Line(const std::string& label, const std::string& value) {
        out_ << std::left << std::setw(20) << label << value << "\n";
    }
    void Fail(const std::string& why) {
        failures_.push_back(why);
        out_ << std::left << std::setw(20) << "FAILED" << why << "\n";
    }
    std::vector<std::string>& Failures() { return failures_; }

private:
    std::ostream& out_;
    std::vector<std::string> failures_;
};
