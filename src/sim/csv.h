#pragma once
// The battle CSV: one header, one line per battle, numbers written the same way on every
// machine so the same seed gives the same bytes.
#include <iosfwd>
#include <string>
#include <vector>

#include "sim/sim_types.h"

namespace ma::sim {

/// The header line, without its newline.
const std::string& CsvHeader();
/// One row as a line, without its newline.
std::string CsvLine(const BattleRow& row);
/// Parses the lines written by CsvLine (the header is skipped); false with `error` on a line
/// that is not one.
bool ReadCsv(std::istream& in, std::vector<BattleRow>& out, std::string& error);
/// Rows in a fixed order: tuning, strategy, run, then the order they were played in.
void SortRows(std::vector<BattleRow>& rows);

}  // namespace ma::sim
