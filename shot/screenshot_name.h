#pragma once
// The file name of a screenshot: "Glasshound" and the local date and time,
// with a number in brackets when a file of that second is already there.
#include <cstdint>
#include <functional>
#include <string>

namespace gh {

// A local calendar time, as the clock of the user's desktop shows it.
struct LocalDateTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

// "Glasshound 2025-03-07 21-05-09": the year zero-padded to 4 digits, the
// rest to 2.
std::string screenshot_base_name(const LocalDateTime& time);

// "BASE.png" unless that name is taken, else the first of "BASE (2).png",
// "BASE (3).png", ... that is not. taken is asked about the bare file names
// in that order, each once, and may claim the name it answers false for (the
// screenshot worker creates the file there and then).
std::string choose_screenshot_name(const LocalDateTime& time,
                                   const std::function<bool(const std::string& name)>& taken);

}  // namespace gh
