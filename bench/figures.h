#pragma once
// Figures that benchmarks report; printed as "BENCH <name> <value> <unit>" after the run so
// that runs can be compared line by line.

#include <string>

namespace tarvex::bench {

// Keeps the best value seen for the name (highest, or lowest when lowerIsBetter).
void ReportFigure(const std::string& name, double value, const std::string& unit,
                  bool lowerIsBetter = false);
void PrintFigures();

} // namespace tarvex::bench
