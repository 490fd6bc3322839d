/*
 * Answers which ODBC functions the driver supports, in three forms: an array with one flag per ID,
 * a bitmap with one bit per ID, and a lookup for a single ID. The first two are copied from tables
 * built once, during static initialization, out of the ID lists below. The single lookup searches
 * those lists directly and also takes the application's ODBC version into account. A change to a
 * list therefore reaches all three answers.
 */
#include "Connection/ODBCFunctionsHelper.h"

#include "CInterface/ODBCExports.h"
#include "Support/KadroAssert.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            // SQLCancelHandle is reported under the ODBC id 1550 and, as before, under 1022.
            uint16_t const supportedFunctions[] = {
                1001, 4,    72,   55,   5,  1022, 1550, 1003, 6,    40, 56,   7,  1004, 57, 8,  58,
                9,    41,   71,   1005, 11, 12,   59,   13,   1021, 60, 1006, 16, 1007, 17, 43, 1008,
                1009, 1010, 1011, 1012, 44, 45,   1014, 47,   61,   62, 63,   18, 48,   19, 65, 66,
                67,   49,   20,   1016, 21, 1017, 1018, 1019, 1020, 52, 53,   70, 54};

            // IDs 6, 16 and 72 are in supportedFunctions too; the overlap is harmless, since
            // setting a flag twice changes nothing.
            uint16_t const ODBC2xOnlySupportedFunctions[] = {1,  2,  3,  72, 6,  10, 14, 15,
                                                             16, 22, 23, 42, 46, 50, 51, 64};

            struct FunctionPair
            {
                uint16_t odbc2Id;
                uint16_t odbc3Id;
            };

            // Several 2.x IDs may share one replacement, as 51 and 64 do with 1020. ID 72 needs no
            // entry because the search of supportedFunctions finds it first.
            FunctionPair const ODBC2xTo3xFunctionMap[] = {{1, 1001},  {2, 1001},  {3, 1001},  {6, 6},     {10, 1011},
                                                          {14, 1006}, {15, 1006}, {16, 1006}, {22, 72},   {23, 1005},
                                                          {42, 1007}, {46, 1014}, {50, 1016}, {51, 1020}, {64, 1020}};

            template <size_t N>
            bool Contains(uint16_t const (&in_table)[N], uint16_t in_id)
            {
                return std::end(in_table) != std::find(std::begin(in_table), std::end(in_table), in_id);
            }

            struct Tables
            {
                uint16_t odbc2[ODBCFunctionsHelper::ODBC2_SIZE];
                uint16_t odbc3[ODBCFunctionsHelper::ODBC3_SIZE];

                Tables()
                {
                    std::fill(std::begin(odbc2), std::end(odbc2), 0);
                    for (uint16_t id : supportedFunctions)
                    {
                        // Larger IDs have no slot in this array and appear only in the bitmap.
                        if (id < ODBCFunctionsHelper::ODBC2_SIZE)
                        {
                            odbc2[id] = SQL_TRUE;
                        }
                    }
                    for (uint16_t id : ODBC2xOnlySupportedFunctions)
                    {
                        // Written without a range check, so each ID in this list must stay below
                        // ODBC2_SIZE.
                        odbc2[id] = SQL_TRUE;
                    }
                    std::fill(std::begin(odbc3), std::end(odbc3), 0);
                    for (uint16_t id : supportedFunctions)
                    {
                        // The high bits pick the 16-bit word and the low four bits the bit in it:
                        // 1001 sets bit 9 of word 62.
                        odbc3[id >> 4] |= static_cast<uint16_t>(1u << (id & 0xF));
                    }
                }
            };

            Tables const g_tables;
        }

        // Overwrites the whole array, so the caller must provide room for ODBC2_SIZE elements.
        void ODBCFunctionsHelper::GetFunctionsODBC2(uint16_t* io_supported)
        {
            KD_ASSERT(io_supported);
            std::memcpy(io_supported, g_tables.odbc2, sizeof(g_tables.odbc2));
        }

        // The buffer must hold ODBC3_SIZE words. IDs found only in the 2.x list have no bit set
        // here.
        void ODBCFunctionsHelper::GetFunctionsODBC3(uint16_t* io_supported)
        {
            KD_ASSERT(io_supported);
            std::memcpy(io_supported, g_tables.odbc3, sizeof(g_tables.odbc3));
        }

        void ODBCFunctionsHelper::FunctionIsSupported(uint16_t in_functionId, uint16_t* out_supported,
                                                      int32_t in_odbcVersion)
        {
            if (Contains(supportedFunctions, in_functionId))
            {
                *out_supported = SQL_TRUE;
                return;
            }
            if (Contains(ODBC2xOnlySupportedFunctions, in_functionId))
            {
                if (SQL_OV_ODBC2 == in_odbcVersion)
                {
                    *out_supported = SQL_TRUE;
                    return;
                }
                // For other versions, a 2.x function counts as supported if its replacement is: 10
                // maps to 1011, which is listed, so the result is SQL_TRUE.
                for (FunctionPair const& pair : ODBC2xTo3xFunctionMap)
                {
                    if (pair.odbc2Id == in_functionId)
                    {
                        *out_supported = Contains(supportedFunctions, pair.odbc3Id) ? SQL_TRUE : SQL_FALSE;
                        return;
                    }
                }
            }
            *out_supported = SQL_FALSE;
        }
    }
}
