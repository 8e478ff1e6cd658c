// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program that runs in the test machine (telvane-vm-boot): the cases
// run as any gtest program's do, and each one's outcome also goes to a file of its own in the
// machine's output share (TELVANE_VM_OUT/cases/<case, '/' as '+'>: "passed", "failed" or
// "skipped", then its messages), which telvane-vm-case reports to ctest on the host. Groups
// built with QT run inside a QApplication on the offscreen platform, the RAS seam bound to the
// stand-in as the program binds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef TELVANE_VM_QT
#include <QApplication>

#include "app/binding/RasStandIn.h"
#endif

namespace {

class CaseFiles : public ::testing::EmptyTestEventListener {
public:
    explicit CaseFiles(std::string folder) : folder_(std::move(folder)) {
        ::mkdir(folder_.c_str(), 0755);
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        const ::testing::TestResult& r = *info.result();
        std::string text = r.Skipped() ? "skipped\n" : r.Failed() ? "failed\n" : "passed\n";
        for (int i = 0; i < r.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = r.GetTestPartResult(i);
            if (part.file_name() != nullptr) {
                text +=
                    std::string(part.file_name()) + ":" + std::to_string(part.line_number()) + ": ";
            }
            text += std::string(part.message()) + "\n";
        }
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        for (char& c : name) {
            if (c == '/') c = '+';
        }
        const std::string path = folder_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        (void)!::write(fd, text.data(), text.size());
        ::fsync(fd);
        ::close(fd);
    }

private:
    std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* out = std::getenv("TELVANE_VM_OUT");
    if (out == nullptr && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr,
                     "%s runs inside the test machine, which needs a kernel with PPP: run it "
                     "through ctest, or tests/vm/telvane-vm-boot --out FOLDER -- %s\n",
                     argv[0], argv[0]);
        return 1;
    }
    if (out != nullptr) {
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new CaseFiles(std::string(out) + "/cases"));
    }
#ifdef TELVANE_VM_QT
    ::setenv("QT_QPA_PLATFORM",
             std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    QApplication app(argc, argv);
    app::bindStandInRas();
#endif
    return RUN_ALL_TESTS();
}
