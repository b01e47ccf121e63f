/*
 * Formats a time_t as a local date, a local time or a digits-only stamp. Each function converts
 * through localtime_r and prints the fields zero-padded, adding 1900 to the year and 1 to the
 * zero-based month.
 */
#include "src/util/date_time.h"

#include <cstdio>

namespace pixdoc {
namespace {

std::tm LocalTime(std::time_t when) {
  // parts starts zeroed, so if localtime_r fails the date prints as "1900-01-00".
  std::tm parts{};
  localtime_r(&when, &parts);
  return parts;
}

}  // namespace

std::string FormatDate(std::time_t when) {
  std::tm t = LocalTime(when);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

std::string FormatTime(std::time_t when) {
  std::tm t = LocalTime(when);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string FormatCompactDateTime(std::time_t when) {
  std::tm t = LocalTime(when);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace pixdoc
