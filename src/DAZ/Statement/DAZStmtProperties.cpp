/*
 * Holds the fixed tables behind statement properties and answers lookups on them: attribute number
 * to key, key to limit keys, key to name, the default values and the list of keys. The constexpr
 * rows are plain data, which one Tables object turns into maps and vectors on first use. The
 * lookups reach that object through GetTables and do not change it, so the references they return
 * stay valid while the program runs. DAZStatement clones the defaults and uses the limit keys to
 * check values.
 */
#include "DAZ/DAZStmtProperties.h"

#include "Support/KadroAssert.h"

#include <algorithm>
#include <map>
#include <utility>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // The name is a narrow literal so that the table can be constexpr; Tables converts it
            // to kadro_wstring.
            struct KeyRow
            {
                DAZStmtPropertyKey key;
                char const* name;
            };

            // Must contain each key in LISTED, or CheckNamed aborts when the tables are first
            // used. The order of the rows is free, as Tables sorts them by key.
            constexpr KeyRow NAMES[] = {
                {DAZ_STMT_ALL, "DAZ_STMT_ALL"},
                {DAZ_STMT_MAX_LENGTH, "DAZ_STMT_MAX_LENGTH"},
                {DAZ_STMT_MAX_ROWS, "DAZ_STMT_MAX_ROWS"},
                {DAZ_STMT_QUERY_TIMEOUT, "DAZ_STMT_QUERY_TIMEOUT"},
                {DAZ_STMT_ADVANCED_CURSOR_TYPES, "DAZ_STMT_ADVANCED_CURSOR_TYPES"},
                {DAZ_STMT_RETRIEVE_DATA, "DAZ_STMT_RETRIEVE_DATA"},
                {DAZ_STMT_ROWSET_SIZE, "DAZ_STMT_ROWSET_SIZE"},
                {DAZ_STMT_MAX_LENGTH_MAX_LIMIT, "DAZ_STMT_MAX_LENGTH_MAX_LIMIT"},
                {DAZ_STMT_MAX_LENGTH_MIN_LIMIT, "DAZ_STMT_MAX_LENGTH_MIN_LIMIT"},
                {DAZ_STMT_MAX_ROWS_MAX_LIMIT, "DAZ_STMT_MAX_ROWS_MAX_LIMIT"},
                {DAZ_STMT_MAX_ROWS_MIN_LIMIT, "DAZ_STMT_MAX_ROWS_MIN_LIMIT"},
                {DAZ_STMT_QUERY_TIMEOUT_MAX_LIMIT, "DAZ_STMT_QUERY_TIMEOUT_MAX_LIMIT"},
                {DAZ_STMT_QUERY_TIMEOUT_MIN_LIMIT, "DAZ_STMT_QUERY_TIMEOUT_MIN_LIMIT"},
                {DAZ_STMT_ROWSET_SIZE_MAX_LIMIT, "DAZ_STMT_ROWSET_SIZE_MAX_LIMIT"},
                {DAZ_STMT_ROWSET_SIZE_MIN_LIMIT, "DAZ_STMT_ROWSET_SIZE_MIN_LIMIT"},
                {DAZ_STMT_NOSCAN, "DAZ_STMT_NOSCAN"},
            };

            // Pairs an ODBC statement attribute number with its property key.
            struct AttributeRow
            {
                int32_t attribute;
                DAZStmtPropertyKey key;
            };

            // The numbers must be unique, since a repeated one would silently replace the earlier
            // row in the map. An attribute without a row is not an error here; its lookup just
            // returns false.
            constexpr AttributeRow ATTRIBUTES[] = {
                {3, DAZ_STMT_MAX_LENGTH},     // SQL_ATTR_MAX_LENGTH
                {1, DAZ_STMT_MAX_ROWS},       // SQL_ATTR_MAX_ROWS
                {0, DAZ_STMT_QUERY_TIMEOUT},  // SQL_ATTR_QUERY_TIMEOUT
                {11, DAZ_STMT_RETRIEVE_DATA}, // SQL_ATTR_RETRIEVE_DATA
                {2, DAZ_STMT_NOSCAN},         // SQL_ATTR_NOSCAN
            };

            // The limits are given as property keys and not as numbers, so that each statement can
            // hold its own bounds.
            struct LimitRow
            {
                DAZStmtPropertyKey key;
                DAZStmtPropertyKey maxKey;
                DAZStmtPropertyKey minKey;
            };

            // For a key without a row DAZStatement offers no similar value, and its
            // IsValueSupported throws unless it handles the key itself, as it does for
            // DAZ_STMT_RETRIEVE_DATA and DAZ_STMT_NOSCAN. Both limit keys also need a row in
            // DEFAULTS if a new statement is to start with them.
            constexpr LimitRow LIMITS[] = {
                {DAZ_STMT_MAX_LENGTH, DAZ_STMT_MAX_LENGTH_MAX_LIMIT, DAZ_STMT_MAX_LENGTH_MIN_LIMIT},
                {DAZ_STMT_MAX_ROWS, DAZ_STMT_MAX_ROWS_MAX_LIMIT, DAZ_STMT_MAX_ROWS_MIN_LIMIT},
                {DAZ_STMT_QUERY_TIMEOUT, DAZ_STMT_QUERY_TIMEOUT_MAX_LIMIT, DAZ_STMT_QUERY_TIMEOUT_MIN_LIMIT},
                {DAZ_STMT_ROWSET_SIZE, DAZ_STMT_ROWSET_SIZE_MAX_LIMIT, DAZ_STMT_ROWSET_SIZE_MIN_LIMIT},
            };

            // The value is held as 64 bits for each row; the type it is stored with is chosen by
            // key in Tables.
            struct DefaultRow
            {
                DAZStmtPropertyKey key;
                uint64_t value;
            };

            // Unsigned native values, but for the advanced cursor types (unsigned 16-bit). The
            // largest maximum length is 2^32 - 1, not the largest 64-bit value.
            constexpr DefaultRow DEFAULTS[] = {
                {DAZ_STMT_MAX_LENGTH, 0},
                {DAZ_STMT_MAX_ROWS, 0},
                {DAZ_STMT_QUERY_TIMEOUT, 0},
                {DAZ_STMT_ADVANCED_CURSOR_TYPES, 0},
                {DAZ_STMT_RETRIEVE_DATA, 1},
                {DAZ_STMT_ROWSET_SIZE, 1},
                {DAZ_STMT_MAX_LENGTH_MAX_LIMIT, 4294967295u},
                {DAZ_STMT_MAX_LENGTH_MIN_LIMIT, 0},
                {DAZ_STMT_MAX_ROWS_MAX_LIMIT, 0},
                {DAZ_STMT_MAX_ROWS_MIN_LIMIT, 0},
                {DAZ_STMT_QUERY_TIMEOUT_MAX_LIMIT, 0},
                {DAZ_STMT_QUERY_TIMEOUT_MIN_LIMIT, 0},
                {DAZ_STMT_ROWSET_SIZE_MAX_LIMIT, 0},
                {DAZ_STMT_ROWSET_SIZE_MIN_LIMIT, 0},
                {DAZ_STMT_NOSCAN, 0},
            };

            // Gives the order that callers of GetPropertyList see. DAZ_STMT_ALL and the two rowset
            // size limits have names but are left out.
            constexpr DAZStmtPropertyKey LISTED[] = {
                DAZ_STMT_MAX_LENGTH,
                DAZ_STMT_MAX_ROWS,
                DAZ_STMT_QUERY_TIMEOUT,
                DAZ_STMT_ADVANCED_CURSOR_TYPES,
                DAZ_STMT_RETRIEVE_DATA,
                DAZ_STMT_ROWSET_SIZE,
                DAZ_STMT_MAX_LENGTH_MAX_LIMIT,
                DAZ_STMT_MAX_LENGTH_MIN_LIMIT,
                DAZ_STMT_MAX_ROWS_MAX_LIMIT,
                DAZ_STMT_MAX_ROWS_MIN_LIMIT,
                DAZ_STMT_QUERY_TIMEOUT_MAX_LIMIT,
                DAZ_STMT_QUERY_TIMEOUT_MIN_LIMIT,
                DAZ_STMT_NOSCAN,
            };

            // The lookup form of the rows above, filled by the constructor and handed out only as
            // const.
            struct Tables
            {
                Tables()
                {
                    for (AttributeRow const& row : ATTRIBUTES)
                    {
                        attributes[row.attribute] = row.key;
                    }
                    for (LimitRow const& row : LIMITS)
                    {
                        // The maximum key goes first and the minimum second; swapped, they would
                        // reverse the range checks in DAZStatement.
                        limits[row.key] = DAZStmtPropertyLimitKeys{row.maxKey, row.minKey};
                    }
                    for (DefaultRow const& row : DEFAULTS)
                    {
                        // The map takes over the new object. The narrowing cast applies to the
                        // cursor types row alone, so a new default there has to fit into 16 bits.
                        defaults.TakeOwnership(
                            row.key, (DAZ_STMT_ADVANCED_CURSOR_TYPES == row.key)
                                         ? AttributeData::MakeNewUInt16AttributeData(static_cast<uint16_t>(row.value))
                                         : AttributeData::MakeNewUIntNativeAttributeData(row.value));
                    }
                    for (KeyRow const& row : NAMES)
                    {
                        names.push_back(std::make_pair(row.key, kadro_wstring(row.name)));
                    }
                    // CheckNamed uses a binary search, so the names must be in key order before
                    // the loop over LISTED runs.
                    std::sort(names.begin(), names.end(),
                              [](std::pair<DAZStmtPropertyKey, kadro_wstring> const& in_left,
                                 std::pair<DAZStmtPropertyKey, kadro_wstring> const& in_right)
                              { return in_left.first < in_right.first; });
                    for (DAZStmtPropertyKey key : LISTED)
                    {
                        CheckNamed(key);
                        listed.push_back(key);
                    }
                }

                /// Every listed key must have a name.
                void CheckNamed(DAZStmtPropertyKey in_key) const
                {
                    // The search gives the first entry whose key is not less than in_key, which
                    // need not be a match. With the keys 1, 2 and 5, a search for 3 lands on 5 and
                    // one for 6 on the end. Both cases are tested, the end first because it must
                    // not be dereferenced.
                    std::vector<std::pair<DAZStmtPropertyKey, kadro_wstring>>::const_iterator it =
                        std::lower_bound(names.begin(), names.end(), in_key,
                                         [](std::pair<DAZStmtPropertyKey, kadro_wstring> const& in_entry,
                                            DAZStmtPropertyKey in_wanted) { return in_entry.first < in_wanted; });
                    if (names.end() == it)
                    {
                        KD_ABORT("Assertion Failed: %s", "m_entries.end() != it");
                    }
                    if (it->first != in_key)
                    {
                        KD_ABORT("Assertion Failed: %s", "it->first == in_key");
                    }
                }

                std::map<int32_t, DAZStmtPropertyKey> attributes;
                std::map<DAZStmtPropertyKey, DAZStmtPropertyLimitKeys> limits;
                DAZStmtProperties::PropertyMap defaults;
                std::vector<std::pair<DAZStmtPropertyKey, kadro_wstring>> names;
                std::vector<DAZStmtPropertyKey> listed;
            };

            // The language makes the initialisation of a local static thread-safe, so concurrent
            // first callers all get the same finished object.
            Tables const& GetTables()
            {
                // Built on first use, so that a caller from another unit's static initialiser finds it.
                static Tables const s_tables;
                return s_tables;
            }
        }

        // Writes out_key only on success. For example, 11 gives DAZ_STMT_RETRIEVE_DATA, while 9
        // has no row and gives false.
        bool DAZStmtProperties::MapStmtAttrKeyToDAZStmtPropKey(int32_t in_attribute, DAZStmtPropertyKey& out_key)
        {
            std::map<int32_t, DAZStmtPropertyKey> const& attributes = GetTables().attributes;
            std::map<int32_t, DAZStmtPropertyKey>::const_iterator found = attributes.find(in_attribute);
            if (attributes.end() == found)
            {
                return false;
            }
            out_key = found->second;
            return true;
        }

        // Returns false for a key without limits and then leaves out_limits untouched, so callers
        // must test the result before using either key.
        bool DAZStmtProperties::MapDAZStmtPropKeyToDAZStmtPropLimitations(DAZStmtPropertyKey in_key,
                                                                          DAZStmtPropertyLimitKeys& out_limits)
        {
            std::map<DAZStmtPropertyKey, DAZStmtPropertyLimitKeys> const& limits = GetTables().limits;
            std::map<DAZStmtPropertyKey, DAZStmtPropertyLimitKeys>::const_iterator found = limits.find(in_key);
            if (limits.end() == found)
            {
                return false;
            }
            out_limits = found->second;
            return true;
        }

        // The values belong to the shared map, so a caller that wants to own or change one has to
        // clone it.
        DAZStmtProperties::PropertyMap const& DAZStmtProperties::GetDefaultStatementProperties()
        {
            return GetTables().defaults;
        }

        // Returns a reference into the shared table. A linear search is enough for the few rows,
        // and a key without a name aborts instead of giving an empty string.
        kadro_wstring const& DAZStmtProperties::GetPropertyName(DAZStmtPropertyKey in_key)
        {
            std::vector<std::pair<DAZStmtPropertyKey, kadro_wstring>> const& names = GetTables().names;
            for (std::pair<DAZStmtPropertyKey, kadro_wstring> const& entry : names)
            {
                if (entry.first == in_key)
                {
                    return entry.second;
                }
            }
            KD_ABORT("Invalid enum value %ld", static_cast<long>(in_key));
        }

        // The vector is shared and was checked against the names when it was built, so
        // GetPropertyName succeeds for each key in it.
        std::vector<DAZStmtPropertyKey> const& DAZStmtProperties::GetPropertyList()
        {
            return GetTables().listed;
        }
    }
}
