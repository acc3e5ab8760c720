// Group addresses as the installer types and reads them: "main/middle/sub"
// (three levels) or "main/n" (two levels, middle and sub the high and low
// byte of n). Shared by the page editor and the data-point book.
#pragma once

#include <QString>
#include <cstdint>

// "%1/%2/%3", each number right-aligned in 3 characters ("  1/  2/  3").
QString eib_addr_to_string(const uint8_t addr[3]);

// Reads three numbers separated by any of "/-.,; " or the two-level form;
// stores the address and returns 1. An empty (or blank) text gives 0/0/0
// and 1. A single number, a number above 255 (above 65535 for the second
// number of the two-level form), more than three numbers or anything else
// than digits and separators give 0 and leave addr unchanged.
int eib_addr_from_string(const QString& text, uint8_t addr[3]);
