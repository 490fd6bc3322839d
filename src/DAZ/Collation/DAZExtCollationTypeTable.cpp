/*
 * Holds the table that pairs the numbers 0 to 16 with collation type names. Each number equals its
 * row's index, so keep the rows in order.
 */
#include "DAZ/DAZExtCollationTypeTable.h"

namespace Kadro
{
    namespace DAZ
    {
        DAZExtCollationTypeTable::Entry const DAZExtCollationTypeTable::s_lookupTable[ENTRY_COUNT] = {
            {0, "standard"}, {1, "big5han"}, {2, "dictionary"}, {3, "direct"},    {4, "gb2312han"}, {5, "phonebook"},
            {6, "phonetic"}, {7, "pinyin"},  {8, "reformed"},   {9, "search"},    {10, "stroke"},   {11, "traditional"},
            {12, "unihan"},  {13, "compat"}, {14, "eor"},       {15, "searchjl"}, {16, "zhuyin"},
        };
    }
}
