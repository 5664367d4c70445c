// The shared core of the recording platform fakes: one journal line per
// call, and scripted results and starting state.
//
// Journal: with MIVO_CALL_JOURNAL_DIR set, every line is appended to
// "$MIVO_CALL_JOURNAL_DIR/journal" as "<component> <call and arguments>";
// the process also keeps its own copy (Lines). Secrets enter a line only
// through Secret().
//
// Script: lines "<key> <value>" in "$MIVO_CALL_JOURNAL_DIR/script", read
// on every look-up, under the values set in process (Script). State that a
// fake changes (Store) lives in the process and is dropped whenever the
// script file's content changes, so a test resets a host's state by
// writing a different script (a comment line will do: lines are looked up
// by key only).
#ifndef MIVO_PLATFORM_CALL_JOURNAL_H
#define MIVO_PLATFORM_CALL_JOURNAL_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace CallJournal {

void Record(const std::string& component, const std::string& call);

// "len=<bytes> hash=<16 hex digits of FNV-1a 64>".
std::string Secret(const std::string& value);

// The stored state of key, else its scripted value, else def.
std::string Value(const std::string& key, const std::string& def);
int32_t IntValue(const std::string& key, int32_t def);
bool BoolValue(const std::string& key, bool def);
void Store(const std::string& key, const std::string& value);

// In-process scripting and reading, for unit tests and fuzzers.
void Script(const std::string& key, const std::string& value);
std::vector<std::string> Lines();
void Reset();

}  // namespace CallJournal
}  // namespace MIVO

#endif
