/*
 * Writes through a LogSink into a real file descriptor and compares the file's whole text
 * afterwards. The first test covers the three-letter tags and the level threshold; the second
 * shares one sink among eight threads and counts intact lines.
 */
#include "shell/log_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace brevalo::shell {
namespace {

// A sink writing into a file, read back whole.
class SinkFile {
 public:
  SinkFile() : path_(dir_.file("log")) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  ~SinkFile() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string Read() const { return testing::TempDir::Read(path_); }

 private:
  testing::TempDir dir_;
  std::string path_;
  int fd_;
};

TEST(LogSink, TagsAndThreshold) {
  SinkFile file;
  // Levels below kInfo leave no trace in the file, not even an empty line, so the trace and debug
  // writes are missing from the expected text.
  LogSink sink(LogLevel::kInfo, file.fd());
  sink.Write(LogLevel::kTrace, "t");
  sink.Write(LogLevel::kDebug, "d");
  sink.Write(LogLevel::kInfo, "i");
  sink.Write(LogLevel::kWarning, "w");
  sink.Write(LogLevel::kError, "存储统计信息失败：x");
  EXPECT_EQ(file.Read(), "INF | i\nWAR | w\nERR | 存储统计信息失败：x\n");

  SinkFile all;
  LogSink everything(LogLevel::kTrace, all.fd());
  everything.Write(LogLevel::kTrace, "t");
  everything.Write(LogLevel::kDebug, "d");
  EXPECT_EQ(all.Read(), "TRA | t\nDEB | d\n");
}

TEST(LogSink, LinesFromManyThreadsNeverInterleave) {
  SinkFile file;
  LogSink sink(LogLevel::kTrace, file.fd());
  const std::string payload(500, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i)
        sink.Write(LogLevel::kError, std::to_string(t) + payload);
    });
  for (auto& t : threads) t.join();
  std::istringstream lines(file.Read());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // The tag "ERR | " takes 6 characters, the thread number 1 (t runs from 0 to 7) and the
    // payload 500, so a whole line has 507. Split or merged lines would miss that length.
    ASSERT_EQ(line.size(), 6 + 1 + payload.size()) << line.substr(0, 40);
    ASSERT_TRUE(line.starts_with("ERR | "));
  }
  EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace brevalo::shell
