#pragma once

#include <string>

#include "common/text_console.h"

namespace marlowen::posix {

// Standard output as the console. Ctrl-C becomes the break request; on a terminal, a crash or
// a kill through a signal still shows the cursor again before the program dies.
class StandardOutput final : public ConsoleOutput {
 public:
  StandardOutput();
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  void put(std::string_view bytes) override;
  bool isTerminal() const override { return terminal_; }
  int screenHeight() const override { return height_; }
  bool breakRequested() const override;
  // SIGTERM and SIGHUP become break requests as well, instead of ending the process at once.
  void takeStopSignalsAsBreak();
  // The errno of a signal set-up call that failed, 0 when all succeeded.
  int setUpError() const { return setUpError_; }

 private:
  void flush();
  void noteSetUpError(int error);

  bool terminal_;
  int height_;
  std::string buffer_;
  int setUpError_ = 0;
};

}  // namespace marlowen::posix
