/*
 * Builds the text of a WHERE clause piece by piece and keeps the compared values apart, as bind
 * arguments in the order of their '?' marks. AddCondition and AddJoiner share last_, which tells
 * what the text ends with, and invalid_, which no function here clears once it is set. IsValid
 * reads both, so it has to be asked before the clause is used.
 */
#include "abs_predicates.h"
#include "rdb_store.h"
#include "values_bucket.h"

namespace MIVO {
namespace NativeRdb {

namespace {

// 1: may start a name, 2: may follow.
struct IdentifierChars {
    // Bytes without an entry stay 0 and are refused. Letters and '_' hold 3, both bits, and digits
    // hold 2, so "a1" passes and "1a" does not.
    uint8_t kind[256] = {};
    constexpr IdentifierChars()
    {
        for (int c = 'A'; c <= 'Z'; ++c) {
            kind[c] = kind[c + ('a' - 'A')] = 3;
        }
        kind[static_cast<uint8_t>('_')] = 3;
        for (int c = '0'; c <= '9'; ++c) {
            kind[c] = 2;
        }
    }
};
constexpr IdentifierChars IDENTIFIER_CHARS;

}  // namespace

bool IsIdentifier(const std::string& name)
{
    if (name.empty() || (IDENTIFIER_CHARS.kind[static_cast<uint8_t>(name[0])] & 1) == 0) {
        return false;
    }
    for (char c : name) {
        if (IDENTIFIER_CHARS.kind[static_cast<uint8_t>(c)] == 0) {
            return false;
        }
    }
    return true;
}

void ValuesBucket::Put(const std::string& column, ValueObject value)
{
    for (auto& entry : values_) {
        if (entry.first == column) {
            entry.second = std::move(value);
            return;
        }
    }
    values_.emplace_back(column, std::move(value));
}

// Between passes two values for one field, and the field is then pushed twice to keep bindFields_
// parallel to bindArgs_. EqualTo("a", 1).Between("b", 2, 3) gives "a = ? AND b BETWEEN ? AND ?"
// with arguments 1, 2, 3 and fields a, b, b.
void AbsPredicates::AddCondition(const std::string& field, const char* op, const ValueObject* values, size_t count)
{
    if (!IsIdentifier(field)) {
        invalid_ = true;
        return;
    }
    if (last_ == Last::CONDITION) {
        where_ += " AND ";
    }
    where_ += field;
    where_ += op;
    for (size_t i = 0; i < count; ++i) {
        bindArgs_.push_back(values[i]);
        bindFields_.push_back(field);
    }
    last_ = Last::CONDITION;
}

AbsPredicates& AbsPredicates::EqualTo(const std::string& field, const ValueObject& value)
{
    AddCondition(field, " = ?", &value, 1);
    return *this;
}

AbsPredicates& AbsPredicates::LessThan(const std::string& field, const ValueObject& value)
{
    AddCondition(field, " < ?", &value, 1);
    return *this;
}

AbsPredicates& AbsPredicates::Between(const std::string& field, const ValueObject& low, const ValueObject& high)
{
    const ValueObject values[] = {low, high};
    AddCondition(field, " BETWEEN ? AND ?", values, 2);
    return *this;
}

void AbsPredicates::AddJoiner(const char* joiner)
{
    // A joiner needs a condition on its left, so a doubled one such as Or().And() spoils the whole
    // object.
    if (last_ != Last::CONDITION) {
        invalid_ = true;
        return;
    }
    where_ += joiner;
    last_ = Last::JOINER;
}

AbsPredicates& AbsPredicates::Or()
{
    AddJoiner(" OR ");
    return *this;
}

AbsPredicates& AbsPredicates::And()
{
    AddJoiner(" AND ");
    return *this;
}

bool AbsPredicates::IsValid() const
{
    return !invalid_ && last_ != Last::JOINER;
}

}  // namespace NativeRdb
}  // namespace MIVO
