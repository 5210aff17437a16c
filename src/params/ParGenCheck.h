#pragma once
// The check the parameter window runs before it writes "ParGen.xml".
#include "params/ParGenFile.h"

#include <string>

namespace tessarel::params {

// The text a numeric rule reads: an integer, or -1 when the text is not one
// (the empty text included).
std::int64_t ruleNumber(std::string_view text);

// The modem settings the converter receives: PIN, APN, AUTHTYPE, USERNAME
// and PASSWORD lines (and the SIM 2 lines when the second SIM is enabled),
// each ended by CR LF.
std::string cellularSettingsText(const ParSet& values);

// The language-table entry of the first refused rule, or 0 when every rule passes.
int firstRefusedRule(const ParSet& values);

} // namespace tessarel::params

namespace tessarel::shell { class LanguageTable; }

namespace tessarel::params {

// The check of a project's parameter file, as the window runs it on the
// loaded values: the message of the first refused rule, or of a file that
// cannot be read; empty when the file passes or does not exist.
std::string checkParGenFile(const std::filesystem::path& file, const shell::LanguageTable& texts);

// Rewrites a parameter file as the window's OK would, without the check.
// Empty on success or when there is no file; else why the file was left as it was.
std::string resaveParGenFile(const std::filesystem::path& file);

} // namespace tessarel::params
