// How the core benchmark prints a figure: beside the reference it was measured against in the same run, as
// a ratio, with the target stated next to it, so that a figure means the same on a fast or a busy machine:
//   first GUI answer: 0.21 s = 1.9x TVK-Core /help (0.11 s); target <= 2.5x
// A figure above its target is marked, but never fails the run: these are measurements, not tests.
#pragma once

#include <string>

// A time against a reference time; the target is a ratio.
void ReportTimeRatio(const std::string& figure, double seconds, const std::string& reference,
                     double referenceSeconds, double targetRatio);
// Resident memory against a reference memory; the target is in MB, as memory limits are given.
void ReportMemory(const std::string& figure, double megabytes, const std::string& reference, double referenceMegabytes,
                  double targetMegabytes);
// A count against the amount it was met in (page faults per MB served); the target is per unit of that amount.
void ReportPerUnit(const std::string& figure, double count, const std::string& countName, double units,
                   const std::string& unitName, double targetPerUnit);
// A line of context below a figure (what was measured, how often), indented.
void ReportNote(const std::string& text);
// A ratio as the figures print it ("1.93x").
std::string RatioText(double value, double reference);
// Seconds as a short text: milliseconds below one second ("113.4 ms"), else seconds ("1.234 s").
std::string SecondsText(double seconds);
