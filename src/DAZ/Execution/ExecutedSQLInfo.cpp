/*
 * Pairs a numeric statement code with a descriptive text and defines a shared constant for each
 * kind of SQL statement it knows. The codes follow those ODBC reports as the dynamic function code
 * of a statement, such as 85 for SELECT CURSOR, with UPSERT as an addition. The constants are
 * const, so they can be read from several threads once they are built.
 */
#include "DAZ/ExecutedSQLInfo.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::kadro_wstring;

        // The code is set explicitly because a plain integer member would otherwise hold an
        // indeterminate value; 0 is also the code of UNKNOWN_STATEMENT.
        ExecutedSQLInfo::ExecutedSQLInfo() : m_code(0) {}

        // Stores both parts as given; nothing checks that the code and the text belong together.
        ExecutedSQLInfo::ExecutedSQLInfo(int16_t in_code, kadro_wstring const& in_description) :
            m_code(in_code), m_description(in_description)
        {
        }

        // These objects are built during static initialisation, in the order written, so another
        // unit's static initialiser cannot rely on them being ready.
        ExecutedSQLInfo const ExecutedSQLInfo::ALTER_DOMAIN(3, kadro_wstring("ALTER DOMAIN"));
        ExecutedSQLInfo const ExecutedSQLInfo::ALTER_TABLE(4, kadro_wstring("ALTER TABLE"));
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_ASSERTION(6, kadro_wstring("CREATE ASSERTION"));
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_CHARACTER_SET(8, kadro_wstring("CREATE CHARACTER SET"));
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_COLLATION(10, kadro_wstring("CREATE COLLATION"));
        // Codes can be negative, here -1 and for DROP INDEX -2, so they must stay in a signed
        // type, and a test for codes above zero would miss both.
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_INDEX(-1, kadro_wstring("CREATE INDEX"));
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_TABLE(77, kadro_wstring("CREATE TABLE"));
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_VIEW(84, kadro_wstring("CREATE VIEW"));
        ExecutedSQLInfo const ExecutedSQLInfo::SELECT_CURSOR(85, kadro_wstring("SELECT CURSOR"));
        ExecutedSQLInfo const ExecutedSQLInfo::DYNAMIC_DELETE_CURSOR(38, kadro_wstring("DYNAMIC DELETE CURSOR"));
        ExecutedSQLInfo const ExecutedSQLInfo::DELETE_WHERE(19, kadro_wstring("DELETE WHERE"));
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_DOMAIN(23, kadro_wstring("CREATE DOMAIN"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_ASSERTION(24, kadro_wstring("DROP ASSERTION"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_CHARACTER_SET(25, kadro_wstring("DROP CHARACTER SET"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_COLLATION(26, kadro_wstring("DROP COLLATION"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_DOMAIN(27, kadro_wstring("DROP DOMAIN"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_INDEX(-2, kadro_wstring("DROP INDEX"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_SCHEMA(31, kadro_wstring("DROP SCHEMA"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_TABLE(32, kadro_wstring("DROP TABLE"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_TRANSLATION(33, kadro_wstring("DROP TRANSLATION"));
        ExecutedSQLInfo const ExecutedSQLInfo::DROP_VIEW(36, kadro_wstring("DROP VIEW"));
        ExecutedSQLInfo const ExecutedSQLInfo::GRANT(48, kadro_wstring("GRANT"));
        ExecutedSQLInfo const ExecutedSQLInfo::INSERT(50, kadro_wstring("INSERT"));
        ExecutedSQLInfo const ExecutedSQLInfo::CALL(7, kadro_wstring("CALL"));
        ExecutedSQLInfo const ExecutedSQLInfo::REVOKE(59, kadro_wstring("REVOKE"));
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_SCHEMA(64, kadro_wstring("CREATE SCHEMA"));
        ExecutedSQLInfo const ExecutedSQLInfo::CREATE_TRANSLATION(79, kadro_wstring("CREATE TRANSLATION"));
        ExecutedSQLInfo const ExecutedSQLInfo::DYNAMIC_UPDATE_CURSOR(81, kadro_wstring("DYNAMIC UPDATE CURSOR"));
        ExecutedSQLInfo const ExecutedSQLInfo::UPDATE_WHERE(82, kadro_wstring("UPDATE WHERE"));
        // Shares code 82 with UPDATE_WHERE, so the code alone cannot tell the two apart; the
        // description can.
        ExecutedSQLInfo const ExecutedSQLInfo::UPSERT(82, kadro_wstring("UPSERT"));
        // No other constant here uses 0, so the code is enough to recognise an unknown statement.
        ExecutedSQLInfo const ExecutedSQLInfo::UNKNOWN_STATEMENT(0, kadro_wstring(""));
    }
}
