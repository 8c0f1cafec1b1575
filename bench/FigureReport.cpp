/*
 * Turns measured values into one-line figures on standard output. The Report functions share two
 * helpers: Ratio divides by the reference, and TargetMark adds the warning when the compared value
 * exceeds its target; a value equal to the target passes.
 */
#include "FigureReport.h"

#include <cstdio>

namespace {

const char* TargetMark(bool met)
{
    return met ? "" : "  ABOVE TARGET";
}

// A reference of zero or below gives 0 instead of a division by zero, so such a figure prints as
// 0.00x.
double Ratio(double value, double reference)
{
    return reference > 0.0 ? value / reference : 0.0;
}

}  // namespace

std::string RatioText(double value, double reference)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", Ratio(value, reference));
    return text;
}

std::string SecondsText(double seconds)
{
    char text[32];
    // The unit is chosen before rounding: 0.1134 gives "113.4 ms", while 0.99996 is still below
    // one second and gives "1000.0 ms".
    if (seconds < 1.0)
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000.0);
    else
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

void ReportTimeRatio(const std::string& figure, double seconds, const std::string& reference,
                     double referenceSeconds, double targetRatio)
{
    const double ratio = Ratio(seconds, referenceSeconds);
    std::printf("%s: %s = %.2fx %s (%s); target <= %gx%s\n", figure.c_str(), SecondsText(seconds).c_str(), ratio,
                reference.c_str(), SecondsText(referenceSeconds).c_str(), targetRatio,
                TargetMark(ratio <= targetRatio));
    // Flushed so that the line is out before the next measurement starts, even when standard
    // output is a buffered pipe or file.
    std::fflush(stdout);
}

void ReportMemory(const std::string& figure, double megabytes, const std::string& reference, double referenceMegabytes,
                  double targetMegabytes)
{
    // The mark hangs on the megabytes themselves; the ratio to the reference is printed for
    // comparison only.
    std::printf("%s: %.1f MB = %.2fx %s (%.1f MB); target <= %g MB%s\n", figure.c_str(), megabytes,
                Ratio(megabytes, referenceMegabytes), reference.c_str(), referenceMegabytes, targetMegabytes,
                TargetMark(megabytes <= targetMegabytes));
    std::fflush(stdout);
}

void ReportPerUnit(const std::string& figure, double count, const std::string& countName, double units,
                   const std::string& unitName, double targetPerUnit)
{
    const double perUnit = Ratio(count, units);
    std::printf("%s: %.0f %s = %.2f per %s; target <= %g per %s%s\n", figure.c_str(), count, countName.c_str(),
                perUnit, unitName.c_str(), targetPerUnit, unitName.c_str(), TargetMark(perUnit <= targetPerUnit));
    std::fflush(stdout);
}

void ReportNote(const std::string& text)
{
    std::printf("    %s\n", text.c_str());
    std::fflush(stdout);
}
