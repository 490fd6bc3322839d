// Statements with their implicit descriptors, explicit descriptors bound and freed, the field
// consistency rules, row offsets, copies and the implementation row descriptor, over the fake data
// store.

#include "HandlesTestSupport.h"

#include "BoundedThread.h"

#include "DriverManagerWideText.h"

#include "FakeResultSet.h"
#include "FakeScript.h"

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Statement/Statement.h"
#include "Statement/StatementState.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace HandlesTest
{
    using Kadro::ODBC::AppDescriptor;
    using Kadro::ODBC::AppDescriptorRecord;
    using Kadro::ODBC::Descriptor;
    using Kadro::ODBC::ImplParamDescriptor;
    using Kadro::ODBC::ImplRowDescriptor;
    using Kadro::ODBC::Statement;

    // The ODBC descriptor calls take integer values in the pointer argument itself. SQLLEN is as
    // wide as a pointer, so negative values such as the -1 precision keep their sign on the way.
    SQLPOINTER Integer(SQLLEN in_value)
    {
        return reinterpret_cast<SQLPOINTER>(in_value);
    }

    // Fixture with one connected connection and one statement on it. Its helpers fold a return
    // code and the diagnostic records into one string, so a single comparison checks both the
    // outcome and the exact diagnostics.
    class StatementDescriptorsTest : public DriverTest
    {
    protected:
        void SetUp() override
        {
            DriverTest::SetUp();
            Connect(m_connection);
            m_statement = AllocStatement();
        }

        // Allocates through the handle call an application would use, then maps the handle back to
        // the object. EXPECT only records a failure, so after one the lookup still runs, with a
        // null handle.
        Statement* AllocStatement()
        {
            SQLHANDLE handle = nullptr;
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            return m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        }

        // Makes an explicit descriptor on the connection. It starts as neither ARD nor APD of a
        // statement; UseAppDescriptor gives it such a role.
        AppDescriptor* AllocDescriptor()
        {
            SQLHANDLE handle = nullptr;
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_DESC, nullptr, &handle));
            return m_driver->GetAppDescriptor(handle);
        }

        /// "rc" and the records of the descriptor.
        static std::string Result(SQLRETURN in_rc, Descriptor& in_descriptor)
        {
            // Success without records gives "0", and SQL_ERROR with one record gives for example
            // "-1 HY021 InvalidIntervalCode". A record left behind by a successful call would show
            // as text after the "0" and fail the comparison.
            std::string text = std::to_string(in_rc);
            for (std::string const& state : States(in_descriptor.GetDiagManager()))
            {
                text += " " + state;
            }
            return text;
        }

        // The length stays 0 for integer and pointer fields. A character field needs a real one:
        // the write of SQL_DESC_NAME passes SQL_NTS.
        static std::string Set(Descriptor& in_descriptor, SQLSMALLINT in_record, SQLSMALLINT in_field,
                               SQLPOINTER in_value, SQLINTEGER in_length = 0)
        {
            // The call runs while the arguments of Result are evaluated, and the descriptor goes
            // in by reference, so Result reads the diagnostics as the call left them.
            return Result(in_descriptor.SQLSetDescFieldW(in_record, in_field, in_value, in_length), in_descriptor);
        }

        // T must be the type ODBC gives the field: SQLSMALLINT for SQL_DESC_COUNT, SQLULEN for
        // SQL_DESC_LENGTH, SQLLEN for SQL_DESC_OCTET_LENGTH. The driver writes through an untyped
        // pointer, so a T of another width would be filled in part or overrun.
        template <class T>
        static T Get(Descriptor& in_descriptor, SQLSMALLINT in_record, SQLSMALLINT in_field)
        {
            // Starts at zero or null, so a failed read returns a defined value after its failure
            // is recorded.
            T value{};
            SQLRETURN const rc = in_descriptor.SQLGetDescFieldW(in_record, in_field, &value, sizeof(value), nullptr);
            EXPECT_EQ(SQL_SUCCESS, rc) << in_field << " " << Result(rc, in_descriptor);
            return value;
        }

        /// Every field of record 1, and what the execution reads from the C value behind them.
        static std::string Snapshot(AppDescriptor& io_apd)
        {
            // The text lets two descriptors be compared in one EXPECT_EQ whose message shows the
            // field that differs. The count must be at least 1, because a read of record 1 above
            // the count answers SQL_NO_DATA and Get reports that as a failure.
            std::string text = "count " + std::to_string(Get<SQLSMALLINT>(io_apd, 0, SQL_DESC_COUNT));
            text += " concise " + std::to_string(Get<SQLSMALLINT>(io_apd, 1, SQL_DESC_CONCISE_TYPE));
            text += " type " + std::to_string(Get<SQLSMALLINT>(io_apd, 1, SQL_DESC_TYPE));
            text += " code " + std::to_string(Get<SQLSMALLINT>(io_apd, 1, SQL_DESC_DATETIME_INTERVAL_CODE));
            text += " dip " + std::to_string(Get<SQLINTEGER>(io_apd, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION));
            text += " length " + std::to_string(Get<SQLULEN>(io_apd, 1, SQL_DESC_LENGTH));
            text += " precision " + std::to_string(Get<SQLSMALLINT>(io_apd, 1, SQL_DESC_PRECISION));
            text += " scale " + std::to_string(Get<SQLSMALLINT>(io_apd, 1, SQL_DESC_SCALE));
            text += " octets " + std::to_string(Get<SQLLEN>(io_apd, 1, SQL_DESC_OCTET_LENGTH));
            text += " radix " + std::to_string(Get<SQLINTEGER>(io_apd, 1, SQL_DESC_NUM_PREC_RADIX));
            text += " encoding " + std::to_string(Get<SQLINTEGER>(io_apd, 1, 16386));
            // The four pointers enter only as set or not set, which keeps addresses out of the
            // text.
            text += " data " + std::to_string(nullptr != Get<SQLPOINTER>(io_apd, 1, SQL_DESC_DATA_PTR));
            text += " indicator " + std::to_string(nullptr != Get<SQLPOINTER>(io_apd, 1, SQL_DESC_INDICATOR_PTR));
            text += " octet-length " + std::to_string(nullptr != Get<SQLPOINTER>(io_apd, 1, SQL_DESC_OCTET_LENGTH_PTR));
            // A slot within the count can lack a record, for instance when only the count was
            // raised. Its fields still read as defaults, but there is no C value to look into, so
            // the text ends here.
            AppDescriptorRecord* record = io_apd.GetRecordIfAny(1);
            if (nullptr == record)
            {
                return text + " no record";
            }
            Kadro::Support::SqlCData const& value = *record->GetCData();
            Kadro::Support::SqlCTypeMetadata const& metadata = *value.GetMetadata();
            text += " row-data " + std::to_string(nullptr != record->GetRowDataPtr());
            // The order is data offset, length offset, bind offset, data stride, length stride. A
            // position left from an earlier row shows here: after SetOffset(0, 8, 2) on a 4-byte
            // value the first two are 8 + 4 = 12 and 8 + 8 = 16.
            text += " offsets " + std::to_string(value.GetOffset()) + "/" +
                    std::to_string(record->GetLengthIndicatorOffset()) + "/" + std::to_string(record->GetBindOffset()) +
                    "/" + std::to_string(record->GetDataStride()) + "/" +
                    std::to_string(record->GetLengthIndicatorStride());
            text += " value " + std::to_string(value.GetConvertedLength()) + "/" + std::to_string(value.IsNull()) +
                    "/" + std::to_string(value.IsWriteWanted());
            // These flags tell a precision or length that was written from one that is still the
            // default, even where both read as the same number through the fields.
            text += " defaults " + std::to_string(metadata.IsPrecisionDefault()) + "/" +
                    std::to_string(metadata.IsLengthOrIntervalPrecisionDefault());
            text += " fixed " + std::to_string(metadata.IsFixedLength()) + "/" +
                    std::to_string(metadata.GetFixedOctetLength());
            return text;
        }

        // Plain pointer taken from the handle map. Once a test frees the statement through the
        // connection, the pointer must not be followed any more.
        Statement* m_statement = nullptr;
    };

    // Handles are consecutive numbers here, so the order in which a statement and its four
    // implicit descriptors take theirs can be checked: with statement n, the IPD has n + 1, the
    // IRD n + 2, the APD n + 3 and the ARD n + 4.
    TEST_F(StatementDescriptorsTest, TheStatementDrawsItsValueBeforeItsDescriptors)
    {
        uintptr_t const statement = reinterpret_cast<uintptr_t>(m_statement->GetHandle());
        EXPECT_EQ(statement + 1, reinterpret_cast<uintptr_t>(m_statement->GetIPD()->GetHandle()));
        EXPECT_EQ(statement + 2, reinterpret_cast<uintptr_t>(m_statement->GetIRD()->GetHandle()));
        EXPECT_EQ(statement + 3, reinterpret_cast<uintptr_t>(m_statement->GetAPD()->GetHandle()));
        EXPECT_EQ(statement + 4, reinterpret_cast<uintptr_t>(m_statement->GetARD()->GetHandle()));
        // GetAppDescriptor finds application descriptors only, while GetDescriptor also finds
        // implementation ones; a handle of the wrong kind gives null instead of a wrongly typed
        // object.
        EXPECT_EQ(m_statement->GetARD(), m_driver->GetAppDescriptor(m_statement->GetARD()->GetHandle()));
        EXPECT_EQ(m_statement->GetIPD(), m_driver->GetDescriptor(m_statement->GetIPD()->GetHandle()));
        // An implementation descriptor is no application descriptor.
        EXPECT_EQ(nullptr, m_driver->GetAppDescriptor(m_statement->GetIRD()->GetHandle()));
        // The default cursor name is built from the statement's own handle value, so a statement
        // with handle 12 has the cursor SQL_CUR12.
        EXPECT_EQ("SQL_CUR" + std::to_string(statement),
                  m_statement->GetCursorName().GetAsAnsiString(Kadro::Support::ENC_UTF_8));

        // Kept before the free, because the statement can no longer be asked for its IRD
        // afterwards. The lookup after the free shows that the implicit descriptors leave the
        // handle map with their statement.
        void* const ird = m_statement->GetIRD()->GetHandle();
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, m_statement->GetHandle()));
        EXPECT_EQ(nullptr, m_driver->GetDescriptor(ird));
    }

    // A new descriptor has no records, an array of one row and bind type 0, which is column-wise
    // binding. The three application descriptors differ in how they treat record 0, the bookmark
    // record.
    TEST_F(StatementDescriptorsTest, ApplicationDescriptorDefaults)
    {
        AppDescriptor& apd = *m_statement->GetAPD();
        AppDescriptor& ard = *m_statement->GetARD();
        EXPECT_EQ(0, Get<SQLSMALLINT>(apd, 0, SQL_DESC_COUNT));
        EXPECT_EQ(1u, Get<SQLULEN>(apd, 0, SQL_DESC_ARRAY_SIZE));
        EXPECT_EQ(0u, Get<SQLUINTEGER>(apd, 0, SQL_DESC_BIND_TYPE));
        EXPECT_EQ(SQL_DESC_ALLOC_AUTO, Get<SQLSMALLINT>(apd, 0, SQL_DESC_ALLOC_TYPE));
        SQLSMALLINT type = 0;
        EXPECT_EQ("-1 07009 BookmarkColumnNotSupported",
                  Result(apd.SQLGetDescFieldW(0, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr), apd));
        // A record above the count is no error: the answer is SQL_NO_DATA without a diagnostic.
        // The empty list also shows that this call dropped the 07009 record of the failed read
        // before it.
        EXPECT_EQ(SQL_NO_DATA, apd.SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr));
        EXPECT_TRUE(States(apd.GetDiagManager()).empty());
        // The ARD has a bookmark record that can be read, where the APD refuses the same read with
        // 07009.
        EXPECT_EQ(SQL_C_DEFAULT, Get<SQLSMALLINT>(ard, 0, SQL_DESC_CONCISE_TYPE));

        AppDescriptor& explicitDescriptor = *AllocDescriptor();
        EXPECT_EQ(SQL_DESC_ALLOC_USER, Get<SQLSMALLINT>(explicitDescriptor, 0, SQL_DESC_ALLOC_TYPE));
        // An explicit descriptor answers for record 0 like an ARD, before it has been given any
        // role.
        EXPECT_EQ(SQL_C_DEFAULT, Get<SQLSMALLINT>(explicitDescriptor, 0, SQL_DESC_CONCISE_TYPE));
    }

    // SQL_DESC_TYPE, SQL_DESC_CONCISE_TYPE and SQL_DESC_DATETIME_INTERVAL_CODE describe one type
    // in two forms, so a write to one must move the others. The same rules run against the ARD and
    // the IPD, apart from how a bare SQL_DATETIME is taken.
    TEST_F(StatementDescriptorsTest, TypeConciseTypeAndCodeStayTogether)
    {
        for (Descriptor* descriptor :
             {static_cast<Descriptor*>(m_statement->GetARD()), static_cast<Descriptor*>(m_statement->GetIPD())})
        {
            SCOPED_TRACE(descriptor == m_statement->GetARD() ? "ARD" : "IPD");
            if (descriptor == m_statement->GetARD())
            {
                // SQL_DATETIME needs its code first.
                EXPECT_EQ("-1 HY021 InvalidDatetimeCodeIdent",
                          Set(*descriptor, 1, SQL_DESC_TYPE, Integer(SQL_DATETIME)));
                // With the code 3 in place, type 9 is accepted and the concise type becomes 93.
                // The other order fails, as the write before this one shows, because type 9 alone
                // does not say which datetime type is meant.
                EXPECT_EQ("0", Set(*descriptor, 1, SQL_DESC_DATETIME_INTERVAL_CODE, Integer(SQL_CODE_TIMESTAMP)));
                EXPECT_EQ("0", Set(*descriptor, 1, SQL_DESC_TYPE, Integer(SQL_DATETIME)));
                EXPECT_EQ(93, Get<SQLSMALLINT>(*descriptor, 1, SQL_DESC_CONCISE_TYPE));
                EXPECT_EQ(SQL_DATETIME, Get<SQLSMALLINT>(*descriptor, 1, SQL_DESC_TYPE));
                EXPECT_EQ(3, Get<SQLSMALLINT>(*descriptor, 1, SQL_DESC_DATETIME_INTERVAL_CODE));
            }
            else
            {
                // 9 is the SQL type SQL_DATE itself for the parameter descriptor.
                EXPECT_EQ("0", Set(*descriptor, 1, SQL_DESC_TYPE, Integer(SQL_DATETIME)));
                // No code was written before, yet the write passes: 9 is taken as a concise type
                // and turned into 91, which reads back as type 9 with code 1.
                EXPECT_EQ(SQL_TYPE_DATE, Get<SQLSMALLINT>(*descriptor, 1, SQL_DESC_CONCISE_TYPE));
                EXPECT_EQ(SQL_DATETIME, Get<SQLSMALLINT>(*descriptor, 1, SQL_DESC_TYPE));
                EXPECT_EQ(SQL_CODE_DATE, Get<SQLSMALLINT>(*descriptor, 1, SQL_DESC_DATETIME_INTERVAL_CODE));
            }

            // A concise datetime or interval type splits into type and code: 93 gives 9 and 3, 103
            // gives 10 and 3. The cases go into the same record in turn, so the plain type 4 after
            // 103 also proves that the old code 3 is cleared to 0.
            struct
            {
                SQLSMALLINT concise;
                SQLSMALLINT type;
                SQLSMALLINT code;
            } const cases[] = {{93, 9, 3}, {103, 10, 3}, {4, 4, 0}, {101, 10, 1}, {91, 9, 1}};
            for (auto const& entry : cases)
            {
                EXPECT_EQ("0", Set(*descriptor, 2, SQL_DESC_CONCISE_TYPE, Integer(entry.concise)));
                EXPECT_EQ(entry.type, Get<SQLSMALLINT>(*descriptor, 2, SQL_DESC_TYPE)) << entry.concise;
                EXPECT_EQ(entry.code, Get<SQLSMALLINT>(*descriptor, 2, SQL_DESC_DATETIME_INTERVAL_CODE));
            }
            // An interval type whose code was cleared fails the check of a data pointer.
            EXPECT_EQ("0", Set(*descriptor, 3, SQL_DESC_CONCISE_TYPE, Integer(SQL_INTERVAL_DAY)));
            EXPECT_EQ("0", Set(*descriptor, 3, SQL_DESC_DATETIME_INTERVAL_CODE, Integer(0)));
            char buffer[16];
            // The field writes before this succeeded one by one, even the code 0 that no interval
            // has. The consistency check runs when the data pointer is set, so that is where the
            // error appears.
            EXPECT_EQ("-1 HY021 InvalidIntervalCode", Set(*descriptor, 3, SQL_DESC_DATA_PTR, buffer));
        }
        // SQL_DECIMAL is no C type; SQL_C_DEFAULT is no SQL type.
        EXPECT_EQ("-1 HY021 IllegalDescConciseType",
                  Set(*m_statement->GetARD(), 4, SQL_DESC_CONCISE_TYPE, Integer(SQL_DECIMAL)));
        EXPECT_EQ("0", Set(*m_statement->GetIPD(), 4, SQL_DESC_CONCISE_TYPE, Integer(SQL_DECIMAL)));
        EXPECT_EQ("-1 HY021 IllegalDescConciseType",
                  Set(*m_statement->GetIPD(), 4, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_DEFAULT)));
        // The refused write left the record alone: it still holds the SQL_DECIMAL set before.
        EXPECT_EQ(SQL_DECIMAL, Get<SQLSMALLINT>(*m_statement->GetIPD(), 4, SQL_DESC_CONCISE_TYPE));
    }

    // Only the answer depends on the version, not what is stored. The type is written as 93 before
    // the switch and then reads as 11, the ODBC 2 SQL_TIMESTAMP, while the verbose type stays 9.
    TEST_F(StatementDescriptorsTest, TheParameterDescriptorAnswersAnOdbc2ApplicationWithItsDateCodes)
    {
        ImplParamDescriptor& ipd = *m_statement->GetIPD();
        EXPECT_EQ("0", Set(ipd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_TYPE_TIMESTAMP)));
        EXPECT_EQ(SQL_TYPE_TIMESTAMP, Get<SQLSMALLINT>(ipd, 1, SQL_DESC_CONCISE_TYPE));
        // The version is set on the statement's diagnostic manager, and the statement's own IPD
        // follows it at the next read without a new write of the record.
        m_statement->GetDiagManager().SetODBCVersion(2);
        EXPECT_EQ(SQL_TIMESTAMP, Get<SQLSMALLINT>(ipd, 1, SQL_DESC_CONCISE_TYPE));
        EXPECT_EQ(SQL_DATETIME, Get<SQLSMALLINT>(ipd, 1, SQL_DESC_TYPE));
    }

    // A data pointer was checked against the fields as they stood, so a later write to one of the
    // type fields clears it and the application must set it again. Fields that do not describe the
    // type leave it bound.
    TEST_F(StatementDescriptorsTest, ChangingATypeFieldUnbindsTheRecord)
    {
        AppDescriptor& ard = *m_statement->GetARD();
        struct
        {
            SQLSMALLINT field;
            SQLLEN value;
            bool unbinds;
        } const cases[] = {
            {SQL_DESC_SCALE, 2, true},
            {SQL_DESC_PRECISION, 5, true},
            {SQL_DESC_LENGTH, 7, true},
            {SQL_DESC_OCTET_LENGTH, 9, true},
            {SQL_DESC_DATETIME_INTERVAL_CODE, 1, true},
            {SQL_DESC_DATETIME_INTERVAL_PRECISION, 3, true},
            {SQL_DESC_CONCISE_TYPE, SQL_C_LONG, true},
            {16386, 1, false},
            {SQL_DESC_INDICATOR_PTR, 0, false},
        };
        char buffer[8];
        for (auto const& entry : cases)
        {
            // The type goes first, because writing it clears the data pointer. The next round
            // therefore also starts bound, whatever field the round before it changed.
            EXPECT_EQ("0", Set(ard, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_CHAR)));
            EXPECT_EQ("0", Set(ard, 1, SQL_DESC_DATA_PTR, buffer));
            // Without a pointer in place, the null expected below would prove nothing, so the test
            // stops here if the bind did not take.
            ASSERT_EQ(static_cast<void*>(buffer), Get<SQLPOINTER>(ard, 1, SQL_DESC_DATA_PTR));
            EXPECT_EQ("0", Set(ard, 1, entry.field, Integer(entry.value)));
            EXPECT_EQ(entry.unbinds ? nullptr : static_cast<void*>(buffer), Get<SQLPOINTER>(ard, 1, SQL_DESC_DATA_PTR))
                << entry.field;
        }
        // The radix is read-only through SQLSetDescField.
        EXPECT_EQ("-1 HY091 ReadOnlyDescField", Set(ard, 1, SQL_DESC_NUM_PREC_RADIX, Integer(10)));
        // Both refusals have SQLSTATE HY091, but for different reasons: the radix is a known field
        // that cannot be written, while this header field belongs to implementation descriptors
        // and is unknown to an ARD.
        EXPECT_EQ("-1 HY091 InvalidDescFieldIdent", Set(ard, 1, SQL_DESC_ROWS_PROCESSED_PTR, nullptr));
    }

    // The counter lets a reader notice that a record changed. It must move when something really
    // differs and stand still when a write repeats what is there.
    TEST_F(StatementDescriptorsTest, ChangeCountersCountOnlyRealChanges)
    {
        AppDescriptor& ard = *m_statement->GetARD();
        EXPECT_EQ("0", Set(ard, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_NUMERIC)));
        uint64_t const created = ard.GetRecordChangeCounter(1);
        // Making the record may count more than one change, so the test asks for at least 1 and
        // measures everything after it relative to this value.
        EXPECT_LE(1u, created);
        SQLSMALLINT const scale = Get<SQLSMALLINT>(ard, 1, SQL_DESC_SCALE);
        // Writing back the scale that was just read is no change, even though the application had
        // never set it. Precision behaves differently.
        EXPECT_EQ("0", Set(ard, 1, SQL_DESC_SCALE, Integer(scale)));
        EXPECT_EQ(created, ard.GetRecordChangeCounter(1));
        // The first write of the default precision counts; the second does not.
        SQLSMALLINT const precision = Get<SQLSMALLINT>(ard, 1, SQL_DESC_PRECISION);
        EXPECT_EQ("0", Set(ard, 1, SQL_DESC_PRECISION, Integer(precision)));
        // The number stays the same, but the precision stops being a default and becomes one the
        // application chose, which is a change. The repeated write then finds it already chosen.
        EXPECT_EQ(created + 1, ard.GetRecordChangeCounter(1));
        EXPECT_EQ("0", Set(ard, 1, SQL_DESC_PRECISION, Integer(precision)));
        EXPECT_EQ(created + 1, ard.GetRecordChangeCounter(1));
        // Same C type again: no change; another: a change.
        EXPECT_EQ("0", Set(ard, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_NUMERIC)));
        EXPECT_EQ(created + 1, ard.GetRecordChangeCounter(1));
        EXPECT_EQ("0", Set(ard, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_CHAR)));
        // Two changes in all since the record was made: the precision becoming explicit and the
        // new C type.
        EXPECT_EQ(created + 2, ard.GetRecordChangeCounter(1));
        // A negative numeric precision fails the check of the data pointer.
        EXPECT_EQ("0", Set(ard, 2, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_NUMERIC)));
        // The field write takes -1 without complaint. The record is refused as a whole once a data
        // pointer is set, and the pointer then stays null.
        EXPECT_EQ("0", Set(ard, 2, SQL_DESC_PRECISION, Integer(-1)));
        char buffer[32];
        EXPECT_EQ("-1 HY104 PrecLessThanZero", Set(ard, 2, SQL_DESC_DATA_PTR, buffer));
        EXPECT_EQ(nullptr, Get<SQLPOINTER>(ard, 2, SQL_DESC_DATA_PTR));
    }

    // Whatever writes a parameter descriptor grows its generation, so an execution that finds it
    // unchanged may skip its checks; reading it, or positioning its records on a row, does not,
    // nor does a bind that writes the IPD record's shape again as it holds it.
    TEST_F(StatementDescriptorsTest, EveryWriteOfAParameterDescriptorGrowsItsGenerationAndNoReadDoes)
    {
        // The cases below run in order on these two descriptors and build on each other: the first
        // bind makes the record 1 that the later field writes and row positions need.
        AppDescriptor& apd = *m_statement->GetAPD();
        ImplParamDescriptor& ipd = *m_statement->GetIPD();
        // The sources for the two copy cases are filled beforehand, so the generation seen to grow
        // in those cases comes from the copy alone.
        AppDescriptor& source = *AllocDescriptor();
        ASSERT_EQ("0", Set(source, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_SLONG)));
        ImplParamDescriptor& otherIpd = *AllocStatement()->GetIPD();
        ASSERT_EQ("0", Set(otherIpd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_INTEGER)));
        // The descriptors keep the addresses of these variables rather than their values, so they
        // are declared here, outside the cases, and live as long as the loop that applies them.
        SQLINTEGER value = 0;
        SQLLEN length = 0;
        SQLULEN processed = 0;
        SQLUSMALLINT statuses[2] = {};
        SQLLEN offset = 0;
        char name[] = "n";
        // The name goes through a W function, so it has to be in the driver manager's wide
        // encoding rather than plain characters.
        std::vector<unsigned char> wideName = ODBCTest::Wide(u"n");
        // Number, direction, sizes, buffer length and length pointer are fixed, so two binds
        // differ only in the C type, the SQL type or the buffer. This isolates what makes the IPD
        // grow.
        auto bind = [&](SQLSMALLINT in_cType, SQLSMALLINT in_sqlType, SQLPOINTER in_value)
        { return m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, in_cType, in_sqlType, 0, 0, in_value, 4, &length); };
        struct Case
        {
            char const* what;
            std::function<void()> apply;
            // Which generations grow: the APD's, the IPD's.
            bool apdGrows;
            bool ipdGrows;
        };
        // The first bind makes both records, so both generations grow. The same types with another
        // buffer touch the APD alone, while another C type writes the IPD too, even with the SQL
        // type unchanged.
        std::vector<Case> const cases = {
            {"SQLBindParameter", [&] { EXPECT_EQ(SQL_SUCCESS, bind(SQL_C_SLONG, SQL_INTEGER, &value)); }, true, true},
            {"reads and row positions",
             [&]
             {
                 Get<SQLSMALLINT>(apd, 1, SQL_DESC_CONCISE_TYPE);
                 Get<SQLSMALLINT>(ipd, 1, SQL_DESC_CONCISE_TYPE);
                 SQLSMALLINT type = 0;
                 EXPECT_EQ(SQL_SUCCESS, apd.SQLGetDescRecW(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr));
                 // These are the steps that position a record on a row of a parameter array. They
                 // change the record's working state, here to row 2, but not what the application
                 // described, so they must not look like a write.
                 apd.CacheBindOffsetValue();
                 apd.GetRecordIfAny(1)->SetOffset(0, 0, 2);
                 ipd.GetRecordIfAny(1)->SetBindingChanged(false);
             },
             false, false},
            {"SQLBindParameter alike, another buffer",
             [&] { EXPECT_EQ(SQL_SUCCESS, bind(SQL_C_SLONG, SQL_INTEGER, &length)); }, true, false},
            {"SQLBindParameter of another C type", [&] { EXPECT_EQ(SQL_SUCCESS, bind(SQL_C_CHAR, SQL_INTEGER, name)); },
             true, true},
            {"APD array size", [&] { EXPECT_EQ("0", Set(apd, 0, SQL_DESC_ARRAY_SIZE, Integer(2))); }, true, false},
            {"APD bind type", [&] { EXPECT_EQ("0", Set(apd, 0, SQL_DESC_BIND_TYPE, Integer(8))); }, true, false},
            {"APD bind offset", [&] { EXPECT_EQ("0", Set(apd, 0, SQL_DESC_BIND_OFFSET_PTR, &offset)); }, true, false},
            {"APD operations", [&] { EXPECT_EQ("0", Set(apd, 0, SQL_DESC_ARRAY_STATUS_PTR, statuses)); }, true, false},
            {"APD count", [&] { EXPECT_EQ("0", Set(apd, 0, SQL_DESC_COUNT, Integer(2))); }, true, false},
            {"APD precision", [&] { EXPECT_EQ("0", Set(apd, 1, SQL_DESC_PRECISION, Integer(3))); }, true, false},
            {"APD octet length", [&] { EXPECT_EQ("0", Set(apd, 1, SQL_DESC_OCTET_LENGTH, Integer(9))); }, true, false},
            {"APD data pointer", [&] { EXPECT_EQ("0", Set(apd, 1, SQL_DESC_DATA_PTR, &value)); }, true, false},
            {"APD indicator pointer", [&] { EXPECT_EQ("0", Set(apd, 1, SQL_DESC_INDICATOR_PTR, nullptr)); }, true,
             false},
            {"APD record",
             [&] { EXPECT_EQ(SQL_SUCCESS, apd.SQLSetDescRec(1, SQL_C_SLONG, 0, 4, 0, 0, &value, nullptr, nullptr)); },
             true, false},
            {"a copy into the APD", [&] { EXPECT_EQ(SQL_SUCCESS, apd.SQLCopyDesc(&source)); }, true, false},
            {"an APD record dropped", [&] { apd.DropRecord(1); }, true, false},
            {"SQL_RESET_PARAMS", [&] { EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS)); }, true,
             false},
            {"IPD SQL type", [&] { EXPECT_EQ("0", Set(ipd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_VARCHAR))); }, false,
             true},
            {"IPD length", [&] { EXPECT_EQ("0", Set(ipd, 1, SQL_DESC_LENGTH, Integer(7))); }, false, true},
            {"IPD direction",
             [&] { EXPECT_EQ("0", Set(ipd, 1, SQL_DESC_PARAMETER_TYPE, Integer(SQL_PARAM_INPUT_OUTPUT))); }, false,
             true},
            {"IPD name", [&] { EXPECT_EQ("0", Set(ipd, 1, SQL_DESC_NAME, wideName.data(), SQL_NTS)); }, false, true},
            {"IPD record",
             [&] { EXPECT_EQ(SQL_SUCCESS, ipd.SQLSetDescRec(1, SQL_INTEGER, 0, 4, 10, 0, nullptr, nullptr, nullptr)); },
             false, true},
            {"IPD statuses", [&] { EXPECT_EQ("0", Set(ipd, 0, SQL_DESC_ARRAY_STATUS_PTR, statuses)); }, false, true},
            {"IPD processed", [&] { EXPECT_EQ("0", Set(ipd, 0, SQL_DESC_ROWS_PROCESSED_PTR, &processed)); }, false,
             true},
            {"a copy into the IPD", [&] { EXPECT_EQ(SQL_SUCCESS, ipd.SQLCopyDesc(&otherIpd)); }, false, true},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Taken right before the case is applied, so that growth from earlier cases does not
            // count.
            uint64_t const apdBefore = apd.GetHeader().GetGeneration();
            uint64_t const ipdBefore = ipd.GetHeader().GetGeneration();
            c.apply();
            // Only whether the generation moved is compared, not by how much, since one call such
            // as a bind may write several fields.
            EXPECT_EQ(c.apdGrows, apd.GetHeader().GetGeneration() != apdBefore);
            EXPECT_EQ(c.ipdGrows, ipd.GetHeader().GetGeneration() != ipdBefore);
        }
    }

    // SQL_RESET_PARAMS and the same SQLBindParameter calls again (pyodbc around every execute)
    // find the APD and the IPD as they were: both take back their generations. Anything else
    // on the way, or a bind that differs, leaves a new generation, and a generation given back
    // is never the number of another content.
    TEST_F(StatementDescriptorsTest, ResetAndTheSameBindsAgainGiveBackTheGenerations)
    {
        // Each round binds two parameters, notes the generations, resets, runs its case and then
        // checks whether the APD has its old generation back. The number may return only if the
        // contents are the same again.
        AppDescriptor& apd = *m_statement->GetAPD();
        ImplParamDescriptor& ipd = *m_statement->GetIPD();
        SQLINTEGER first = 0;
        SQLINTEGER second = 0;
        SQLLEN lengths[2] = {};
        SQLLEN offset = 0;
        auto bind = [&](SQLUSMALLINT in_number, SQLSMALLINT in_cType, SQLPOINTER in_value, SQLLEN* in_length)
        {
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(in_number, SQL_PARAM_INPUT, in_cType, SQL_INTEGER, 0,
                                                                 0, in_value, 4, in_length));
        };
        // The order, 1 and then 2, belongs to the pattern: a later case makes the same two binds
        // in reverse and does not get the generation back.
        auto bindBoth = [&]
        {
            bind(1, SQL_C_SLONG, &first, &lengths[0]);
            bind(2, SQL_C_SLONG, &second, &lengths[1]);
        };
        auto reset = [&] { EXPECT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS)); };
        // The step between the reset and the check, and what it should lead to. givenBack speaks
        // of the APD; ipdKept defaults to true because most cases bind the same parameter shapes,
        // and only another C type writes the IPD.
        struct Case
        {
            char const* what;
            std::function<void()> between;
            bool givenBack;
            bool ipdKept = true;
        };
        std::vector<Case> const cases = {
            {"the same binds", [&] { bindBoth(); }, true},
            {"another buffer",
             [&]
             {
                 // Parameter 1 now points at the buffer of parameter 2. The types match in full,
                 // but an execution would read other memory, so the old generation must not
                 // return.
                 bind(1, SQL_C_SLONG, &second, &lengths[0]);
                 bind(2, SQL_C_SLONG, &second, &lengths[1]);
             },
             false},
            {"another length pointer",
             [&]
             {
                 bind(1, SQL_C_SLONG, &first, &lengths[1]);
                 bind(2, SQL_C_SLONG, &second, &lengths[1]);
             },
             false},
            {"another C type",
             [&]
             {
                 bind(1, SQL_C_SBIGINT, &first, &lengths[0]);
                 bind(2, SQL_C_SLONG, &second, &lengths[1]);
             },
             false, false},
            {"the records in another order",
             [&]
             {
                 bind(2, SQL_C_SLONG, &second, &lengths[1]);
                 bind(1, SQL_C_SLONG, &first, &lengths[0]);
             },
             false},
            {"one record only", [&] { bind(1, SQL_C_SLONG, &first, &lengths[0]); }, false},
            {"a bind offset on the way",
             [&]
             {
                 bind(1, SQL_C_SLONG, &first, &lengths[0]);
                 // The two binds around this write are the same as before. One header write
                 // between them is enough to make the content differ from the one the old
                 // generation stood for.
                 EXPECT_EQ("0", Set(apd, 0, SQL_DESC_BIND_OFFSET_PTR, &offset));
                 bind(2, SQL_C_SLONG, &second, &lengths[1]);
             },
             false},
            {"a field of the record after its bind",
             [&]
             {
                 bind(1, SQL_C_SLONG, &first, &lengths[0]);
                 // The bind of record 1 matched, but its record is changed before the sequence is
                 // complete, so a match found at the time of the bind must not be kept.
                 EXPECT_EQ("0", Set(apd, 1, SQL_DESC_PRECISION, Integer(3)));
                 bind(2, SQL_C_SLONG, &second, &lengths[1]);
             },
             false},
            {"a second reset",
             [&]
             {
                 // The same binds follow here as well, but after two resets in a row the old
                 // generation is not given back. Only a single reset followed by the same binds
                 // restores it.
                 reset();
                 bindBoth();
             },
             false},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Bound afresh before the generations are read, so what an earlier case left, such as
            // another shape in the IPD, is not part of the comparison.
            bindBoth();
            uint64_t const apdBound = apd.GetHeader().GetGeneration();
            uint64_t const ipdBound = ipd.GetHeader().GetGeneration();
            reset();
            // The reset itself moves the APD on: an execution in between must not take the emptied
            // descriptor for the bound one.
            EXPECT_NE(apdBound, apd.GetHeader().GetGeneration());
            uint64_t const apdReset = apd.GetHeader().GetGeneration();
            c.between();
            // The IPD is written only where a shape differs.
            EXPECT_EQ(c.ipdKept, ipdBound == ipd.GetHeader().GetGeneration());
            if (c.givenBack)
            {
                // The number goes back to the earlier one here. A generation can therefore fall,
                // and a reader should test it for equality, not for being larger.
                EXPECT_EQ(apdBound, apd.GetHeader().GetGeneration());
            }
            else
            {
                EXPECT_NE(apdBound, apd.GetHeader().GetGeneration());
            }
            // The next write takes a number none of the generations seen had.
            EXPECT_EQ("0", Set(apd, 0, SQL_DESC_ARRAY_SIZE, Integer(1)));
            EXPECT_NE(apdReset, apd.GetHeader().GetGeneration());
            // Suppose the bound APD had 10, the reset took 11 and the binds gave 10 back. Counting
            // on from 10 would give 11 to a new content, although 11 already stood for the emptied
            // APD, so the next number must be above both. Array size 1 is already the default, yet
            // writing it again counts as a write.
            EXPECT_GT(apd.GetHeader().GetGeneration(), std::max(apdBound, apdReset));
            reset();
        }
    }

    // For a numeric record the length is another view of the precision: 12 written as precision
    // reads back as length 12. A character record has a length of its own.
    TEST_F(StatementDescriptorsTest, LengthReadsThePrecisionOfNumericRecords)
    {
        AppDescriptor& ard = *m_statement->GetARD();
        EXPECT_EQ("0", Set(ard, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_NUMERIC)));
        EXPECT_EQ("0", Set(ard, 1, SQL_DESC_PRECISION, Integer(12)));
        EXPECT_EQ(12u, Get<SQLULEN>(ard, 1, SQL_DESC_LENGTH));
        EXPECT_EQ("0", Set(ard, 2, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_CHAR)));
        EXPECT_EQ("0", Set(ard, 2, SQL_DESC_LENGTH, Integer(40)));
        EXPECT_EQ(40u, Get<SQLULEN>(ard, 2, SQL_DESC_LENGTH));
    }

    // Row n starts at the bind offset plus n - 1 strides, with rows counted from 1. Only offsets
    // are computed, so null buffers are enough.
    TEST_F(StatementDescriptorsTest, RowOffsetsRowWiseAndColumnWise)
    {
        AppDescriptor& ard = *m_statement->GetARD();
        ard.SqlBindCol(1, SQL_C_LONG, 4, nullptr, nullptr, nullptr);
        ard.SqlBindCol(2, SQL_C_CHAR, 21, nullptr, nullptr, nullptr);
        AppDescriptorRecord& longRecord = *ard.GetRecordIfAny(1);
        AppDescriptorRecord& charRecord = *ard.GetRecordIfAny(2);
        longRecord.SetOffset(0, 100, 3);
        // Column-wise, the data stride is the size of the value: 100 + 2 * 4 = 108 for row 3.
        EXPECT_EQ(108, longRecord.GetCData()->GetOffset());
        // The length array has its own stride, the 8 bytes of an SQLLEN: 100 + 2 * 8 = 116.
        EXPECT_EQ(116, longRecord.GetLengthIndicatorOffset());
        charRecord.SetOffset(0, 100, 3);
        // A character column advances by the buffer length given in the bind: 100 + 2 * 21 = 142.
        EXPECT_EQ(142, charRecord.GetCData()->GetOffset());
        for (AppDescriptorRecord* record : {&longRecord, &charRecord})
        {
            // A row size other than 0 means row-wise binding. Data and length then share that
            // stride whatever the column type, so row 3 is at 2 * 64 = 128 for both.
            record->SetOffset(64, 0, 3);
            EXPECT_EQ(128, record->GetCData()->GetOffset());
            EXPECT_EQ(128, record->GetLengthIndicatorOffset());
            EXPECT_EQ(64u, record->GetDataStride());
        }
    }

    TEST_F(StatementDescriptorsTest, BoundRowsStayInsideTheirBuffersWithABindOffset)
    {
        // Three rows of one column, column-wise and row-wise, with canary bytes around every buffer.
        int const rows = 3;
        unsigned char const canary = 0xA5;
        // Layout: 8 canary bytes, 12 bytes for three values, 8 canary bytes, and 16 more, as many
        // as the bind offset. If the offset were added twice, the writes would still land inside
        // the vector and spoil the canaries instead of foreign memory.
        std::vector<unsigned char> values(8 + 4 * rows + 8 + 16, canary);
        std::vector<unsigned char> lengths(8 + 8 * rows + 8 + 16, canary);
        SQLLEN bindOffset = 16;
        AppDescriptor& ard = *m_statement->GetARD();
        // The bound addresses lie 16 bytes before the first row, so only an access that adds the
        // bind offset reaches the rows.
        ard.SqlBindCol(1, SQL_C_LONG, 4, values.data() + 8 - bindOffset,
                       reinterpret_cast<SQLLEN*>(lengths.data() + 8 - bindOffset),
                       reinterpret_cast<SQLLEN*>(lengths.data() + 8 - bindOffset));
        ard.SetHeaderField(SQL_DESC_BIND_OFFSET_PTR, &bindOffset);
        // The descriptor holds a pointer to the offset. This call reads the value through it, and
        // the rows are then positioned with the value kept from that read.
        ard.CacheBindOffsetValue();
        EXPECT_EQ(16, ard.GetBindOffsetValue());
        // The reference is used again after the same column is bound a second time below, so the
        // test relies on a new bind keeping the record object.
        AppDescriptorRecord& record = *ard.GetRecordIfAny(1);
        for (int row = 1; row <= rows; ++row)
        {
            record.SetOffset(0, ard.GetBindOffsetValue(), static_cast<uint64_t>(row));
            int32_t const value = 1000 + row;
            // Copied byte by byte, because a row address inside a byte vector need not be aligned
            // for the type.
            std::memcpy(record.GetRowDataPtr(), &value, sizeof(value));
            SQLLEN const length = sizeof(value);
            std::memcpy(record.GetRowOctetLengthPtr(), &length, sizeof(length));
        }
        // The canaries are the bytes 0 to 7 and 20 to 27 of the values, and 0 to 7 and 32 to 39 of
        // the lengths, directly on both sides of the three rows.
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(canary, values[static_cast<size_t>(i)]);
            EXPECT_EQ(canary, values[static_cast<size_t>(8 + 4 * rows + i)]);
            EXPECT_EQ(canary, lengths[static_cast<size_t>(i)]);
            EXPECT_EQ(canary, lengths[static_cast<size_t>(8 + 8 * rows + i)]);
        }
        for (int row = 0; row < rows; ++row)
        {
            int32_t value = 0;
            std::memcpy(&value, values.data() + 8 + 4 * row, sizeof(value));
            EXPECT_EQ(1001 + row, value);
        }

        // Row-wise: a 16-byte structure of a 4-byte value, 4 bytes of padding and the length.
        struct Row
        {
            int32_t value;
            int32_t pad;
            SQLLEN length;
        };
        std::vector<unsigned char> structures(8 + sizeof(Row) * rows + 8, canary);
        Row* first = reinterpret_cast<Row*>(structures.data() + 8);
        bindOffset = 0;
        ard.SqlBindCol(1, SQL_C_LONG, 4, &first->value, &first->length, &first->length);
        // The variable behind the pointer changed from 16 to 0, and the rows use the value read
        // earlier, so it has to be read again before the first row is positioned.
        ard.CacheBindOffsetValue();
        for (int row = 1; row <= rows; ++row)
        {
            // With the 16-byte structure as row size, value and length move together: in row 3 the
            // value is at byte 32 and the length at byte 40 from the first structure.
            record.SetOffset(sizeof(Row), ard.GetBindOffsetValue(), static_cast<uint64_t>(row));
            int32_t const value = 2000 + row;
            std::memcpy(record.GetRowDataPtr(), &value, sizeof(value));
            SQLLEN const length = 4;
            std::memcpy(record.GetRowOctetLengthPtr(), &length, sizeof(length));
        }
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(canary, structures[static_cast<size_t>(i)]);
            EXPECT_EQ(canary, structures[8 + sizeof(Row) * rows + static_cast<size_t>(i)]);
        }
        for (int row = 0; row < rows; ++row)
        {
            EXPECT_EQ(2001 + row, first[row].value);
            EXPECT_EQ(4, first[row].length);
            // The padding must still hold the canary. A write wider than the 4-byte value would
            // have changed it without leaving the structure.
            EXPECT_EQ(static_cast<int32_t>(0xA5A5A5A5), first[row].pad);
        }
    }

    // The count is the number of the highest record, not how many were bound, so it can fall by
    // several when one record is dropped.
    TEST_F(StatementDescriptorsTest, RecordCountFollowsBindingAndUnbinding)
    {
        AppDescriptor& ard = *m_statement->GetARD();
        ard.SqlBindCol(3, SQL_C_LONG, 4, nullptr, nullptr, nullptr);
        EXPECT_EQ(3, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
        // Binding column 3 first leaves 1 and 2 as gaps. They are inside the count, so they read
        // as defaults instead of answering SQL_NO_DATA.
        EXPECT_EQ(SQL_C_DEFAULT, Get<SQLSMALLINT>(ard, 1, SQL_DESC_CONCISE_TYPE));
        EXPECT_EQ(0, ard.GetNumContiguousBoundRecords());
        EXPECT_THROW(ard.CheckSequentialRecords(3), Kadro::Support::ErrorException);
        // With 0 there is no record to check. An exception here is not caught and would fail the
        // test.
        ard.CheckSequentialRecords(0);

        ard.SqlBindCol(1, SQL_C_LONG, 4, nullptr, nullptr, nullptr);
        ard.SqlBindCol(2, SQL_C_LONG, 4, nullptr, nullptr, nullptr);
        ard.SqlBindCol(5, SQL_C_LONG, 4, nullptr, nullptr, nullptr);
        // Records 1, 2, 3 and 5 exist now. Dropping 3 leaves 5 as the highest; dropping 5 then
        // takes the count past the gaps 4 and 3 down to 2.
        ard.DropRecord(3);
        ard.DropRecord(5);
        EXPECT_EQ(2, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
        ard.SqlBindCol(4, SQL_C_LONG, 4, nullptr, nullptr, nullptr);
        EXPECT_EQ(4, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
        // Lowering the count through the header field drops the records above it.
        EXPECT_EQ("0", Set(ard, 0, SQL_DESC_COUNT, Integer(1)));
        EXPECT_FALSE(ard.DynamicHasRecord(2));
        EXPECT_EQ("0", Set(ard, 0, SQL_DESC_COUNT, Integer(0)));
        // Even a count of 0 leaves the ARD its bookmark record, which is not part of the count.
        EXPECT_TRUE(ard.DynamicHasRecord(0));

        // Record 0 of the APD: SQLSetDescRec refuses, a field write changes nothing.
        AppDescriptor& apd = *m_statement->GetAPD();
        EXPECT_EQ("-1 07009 BookmarkColumnNotSupported",
                  Result(apd.SQLSetDescRec(0, SQL_C_LONG, 0, 4, 0, 0, nullptr, nullptr, nullptr), apd));
        EXPECT_EQ("0", Set(apd, 0, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_LONG)));
        EXPECT_FALSE(apd.DynamicHasRecord(0));
        // SQLSetDescRec with SQL_DATETIME and its code.
        EXPECT_EQ(
            "0",
            Result(apd.SQLSetDescRec(1, SQL_DATETIME, SQL_CODE_TIMESTAMP, 16, 0, 0, nullptr, nullptr, nullptr), apd));
        // SQLSetDescRec gets type 9 and code 3 in one call, so the order that matters with single
        // field writes does not arise here.
        EXPECT_EQ(93, Get<SQLSMALLINT>(apd, 1, SQL_DESC_CONCISE_TYPE));
    }

    TEST_F(StatementDescriptorsTest, ARecordMadeAfterTheHighestWasDroppedRaisesTheCountOfEitherKind)
    {
        // Dropping the highest record leaves the table longer than the new count; a record made
        // in that space must still raise the count (SQLBindParameter drops what a failed bind
        // made).
        for (Descriptor* descriptor :
             {static_cast<Descriptor*>(m_statement->GetAPD()), static_cast<Descriptor*>(m_statement->GetIPD())})
        {
            SCOPED_TRACE(descriptor == m_statement->GetIPD() ? "IPD" : "APD");
            // SQL_INTEGER has the same value as SQL_C_LONG, 4, so one write suits both the SQL
            // types of the IPD and the C types of the APD.
            EXPECT_EQ("0", Set(*descriptor, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_INTEGER)));
            EXPECT_EQ("0", Set(*descriptor, 5, SQL_DESC_CONCISE_TYPE, Integer(SQL_INTEGER)));
            EXPECT_EQ(5, Get<SQLSMALLINT>(*descriptor, 0, SQL_DESC_COUNT));
            descriptor->DropRecord(5);
            // Records 2 to 4 were never made, so the count drops from 5 to 1 and not to 4.
            EXPECT_EQ(1, Get<SQLSMALLINT>(*descriptor, 0, SQL_DESC_COUNT));
            EXPECT_EQ("0", Set(*descriptor, 3, SQL_DESC_CONCISE_TYPE, Integer(SQL_INTEGER)));
            EXPECT_EQ(3, Get<SQLSMALLINT>(*descriptor, 0, SQL_DESC_COUNT));
            EXPECT_EQ(SQL_INTEGER, Get<SQLSMALLINT>(*descriptor, 3, SQL_DESC_CONCISE_TYPE));
            // A new count cuts the table, and a record above it is made again from its defaults.
            EXPECT_EQ("0", Set(*descriptor, 0, SQL_DESC_COUNT, Integer(1)));
            EXPECT_FALSE(descriptor->DynamicHasRecord(3));
            // A write to any field of a missing record makes it, with the other fields at their
            // defaults, and raises the count to 2.
            EXPECT_EQ("0", Set(*descriptor, 2, SQL_DESC_PRECISION, Integer(7)));
            EXPECT_EQ(2, Get<SQLSMALLINT>(*descriptor, 0, SQL_DESC_COUNT));
            EXPECT_NE(SQL_INTEGER, Get<SQLSMALLINT>(*descriptor, 2, SQL_DESC_CONCISE_TYPE));
        }
    }

    TEST_F(StatementDescriptorsTest, ARecordMadeAgainAfterALowerCountIsANewRecord)
    {
        // A record cut off by a lower count (SQL_RESET_PARAMS, SQL_UNBIND) keeps its storage for
        // the slot's next record; that record must read, and type, as one made on a new descriptor.
        using Write = std::function<void(AppDescriptor&)>;
        // Static, so the lambdas below can name them without capturing, and the addresses stay
        // valid for as long as a descriptor holds them.
        static SQLLEN s_indicator = 0;
        static char s_buffer[16];
        struct Life
        {
            char const* name;
            Write write;
        };
        // Builds a write that sets nothing but the concise type, the smallest step that gives the
        // new record a type of its own.
        auto const type = [](SQLSMALLINT in_type)
        {
            return [in_type](AppDescriptor& io_apd)
            { EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_CONCISE_TYPE, Integer(in_type))); };
        };
        // Each first life leaves other traces in the storage of record 1: pointers and row
        // offsets, a precision and scale, lengths, or an interval precision, some of them under
        // the default type.
        Life const firstLives[] = {
            {"bound long",
             [](AppDescriptor& io_apd)
             {
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_LONG)));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_INDICATOR_PTR, &s_indicator));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_OCTET_LENGTH_PTR, &s_indicator));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_DATA_PTR, s_buffer));
                 // Moves the record to row 2 with a bind offset of 8, so it also carries offsets
                 // of 12 for the data and 16 for the lengths when it is cut off.
                 io_apd.GetRecordIfAny(1)->SetOffset(0, 8, 2);
             }},
            {"numeric with precision and scale",
             [](AppDescriptor& io_apd)
             {
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_NUMERIC)));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_PRECISION, Integer(5)));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_SCALE, Integer(2)));
             }},
            {"char with lengths and an encoding",
             [](AppDescriptor& io_apd)
             {
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_CHAR)));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_LENGTH, Integer(40)));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_OCTET_LENGTH, Integer(99)));
                 EXPECT_EQ("0", Set(io_apd, 1, 16386, Integer(1)));
             }},
            {"interval with its precision",
             [](AppDescriptor& io_apd)
             {
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_INTERVAL_DAY_TO_SECOND)));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, Integer(5)));
             }},
            {"default type with a precision",
             [](AppDescriptor& io_apd)
             {
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, Integer(3)));
                 EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_OCTET_LENGTH, Integer(12)));
             }},
        };
        // The second lives start with the least that brings the slot back, a raised count or a
        // single pointer, since a new type could overwrite remains that these writes would leave
        // visible.
        Life const secondLives[] = {
            {"count raised only",
             [](AppDescriptor& io_apd) { EXPECT_EQ("0", Set(io_apd, 0, SQL_DESC_COUNT, Integer(1))); }},
            {"a pointer only",
             [](AppDescriptor& io_apd) { EXPECT_EQ("0", Set(io_apd, 1, SQL_DESC_INDICATOR_PTR, &s_indicator)); }},
            {"long", type(SQL_C_LONG)},
            {"numeric", type(SQL_C_NUMERIC)},
            {"char", type(SQL_C_CHAR)},
            {"interval", type(SQL_C_INTERVAL_DAY_TO_SECOND)},
            {"default type", type(SQL_C_DEFAULT)},
        };

        // All pairs of a first and a second life run, 5 * 7 = 35, because a remainder may show
        // only under a certain later type.
        for (Life const& first : firstLives)
        {
            for (Life const& second : secondLives)
            {
                SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
                Statement* reused = AllocStatement();
                // The yardstick: its APD gets the second write alone, so its snapshot is what a
                // record without a past looks like.
                Statement* fresh = AllocStatement();
                AppDescriptor& apd = *reused->GetAPD();
                first.write(apd);
                // Read before the reset and compared at the end. A counter that started again from
                // its beginning could repeat a number a reader had already seen for the old
                // record.
                uint64_t const before = apd.GetRecordChangeCounter(1);
                ASSERT_EQ(SQL_SUCCESS, reused->SQLFreeStmt(SQL_RESET_PARAMS));
                EXPECT_EQ(0, Get<SQLSMALLINT>(apd, 0, SQL_DESC_COUNT));
                EXPECT_FALSE(apd.DynamicHasRecord(1));
                SQLSMALLINT concise = 0;
                EXPECT_EQ(SQL_NO_DATA, apd.SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &concise, 0, nullptr));

                second.write(apd);
                second.write(*fresh->GetAPD());
                // The snapshot covers the row offsets and default flags as well as the fields, so
                // remains that no field read would reveal are found too.
                EXPECT_EQ(Snapshot(*fresh->GetAPD()), Snapshot(apd));
                // A record made again is a change of its slot, as a new record is.
                if (apd.DynamicHasRecord(1))
                {
                    EXPECT_LT(before, apd.GetRecordChangeCounter(1));
                }
                EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, reused->GetHandle()));
                EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, fresh->GetHandle()));
            }
        }
    }

    TEST_F(StatementDescriptorsTest, ARecordOfANewStatementReadsAsNewWhateverTheConnectionsLastRecordsHeld)
    {
        // A freed record gives its C value back to the connection, whose next record takes it again.
        AppDescriptor& first = *m_statement->GetAPD();
        // Raising the count is enough to make record 1 readable. The snapshot is taken before a
        // statement with used records is freed, so it can serve as the pattern for the later ones.
        EXPECT_EQ("0", Set(first, 0, SQL_DESC_COUNT, Integer(1)));
        std::string const made = Snapshot(first);
        static SQLLEN s_indicator = 0;
        static char s_buffer[16];
        using Write = std::function<void(Statement&)>;
        // The lives take the whole statement rather than its APD, because one of them goes through
        // SQLBindParameter.
        std::pair<char const*, Write> const lives[] = {
            {"default type with a precision and an octet length",
             [](Statement& io_statement)
             {
                 AppDescriptor& apd = *io_statement.GetAPD();
                 EXPECT_EQ("0", Set(apd, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, Integer(3)));
                 EXPECT_EQ("0", Set(apd, 1, SQL_DESC_OCTET_LENGTH, Integer(12)));
             }},
            {"default type bound with a buffer length",
             [](Statement& io_statement)
             {
                 EXPECT_EQ(SQL_SUCCESS, io_statement.SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 0,
                                                                      0, s_buffer, 16, &s_indicator));
             }},
            {"char with lengths",
             [](Statement& io_statement)
             {
                 AppDescriptor& apd = *io_statement.GetAPD();
                 EXPECT_EQ("0", Set(apd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_CHAR)));
                 EXPECT_EQ("0", Set(apd, 1, SQL_DESC_LENGTH, Integer(40)));
                 EXPECT_EQ("0", Set(apd, 1, SQL_DESC_OCTET_LENGTH, Integer(99)));
             }},
        };
        for (auto const& life : lives)
        {
            SCOPED_TRACE(life.first);
            Statement* used = AllocStatement();
            life.second(*used);
            // The order matters: the free hands the C value back before the next statement asks
            // for one, so that the next record can receive the used value.
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, used->GetHandle()));
            Statement* next = AllocStatement();
            EXPECT_EQ("0", Set(*next->GetAPD(), 0, SQL_DESC_COUNT, Integer(1)));
            EXPECT_EQ(made, Snapshot(*next->GetAPD()));
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, next->GetHandle()));
        }
    }

    // Application descriptors hold the array size and the binding, implementation descriptors the
    // processed-rows pointer. Asking a kind for the other's field gives HY091 rather than a
    // default. The IRD cases leave out SQL_DESC_COUNT, since an IRD without a prepared statement
    // answers that one with HY007.
    TEST_F(StatementDescriptorsTest, EachKindReadsOnlyItsOwnHeaderFields)
    {
        Descriptor* const apd = m_statement->GetAPD();
        Descriptor* const ipd = m_statement->GetIPD();
        Descriptor* const ird = m_statement->GetIRD();
        struct
        {
            Descriptor* descriptor;
            char const* kind;
            SQLSMALLINT field;
            char const* result;
        } const cases[] = {
            {apd, "APD", SQL_DESC_ARRAY_SIZE, "0"},
            {apd, "APD", SQL_DESC_BIND_TYPE, "0"},
            {apd, "APD", SQL_DESC_ROWS_PROCESSED_PTR, "-1 HY091 InvalidDescFieldIdent"},
            {ipd, "IPD", SQL_DESC_ARRAY_STATUS_PTR, "0"},
            {ipd, "IPD", SQL_DESC_ROWS_PROCESSED_PTR, "0"},
            {ipd, "IPD", SQL_DESC_ALLOC_TYPE, "0"},
            {ipd, "IPD", SQL_DESC_COUNT, "0"},
            {ipd, "IPD", SQL_DESC_ARRAY_SIZE, "-1 HY091 InvalidDescFieldIdent"},
            {ipd, "IPD", SQL_DESC_BIND_OFFSET_PTR, "-1 HY091 InvalidDescFieldIdent"},
            {ird, "IRD", SQL_DESC_ARRAY_STATUS_PTR, "0"},
            {ird, "IRD", SQL_DESC_ROWS_PROCESSED_PTR, "0"},
            {ird, "IRD", SQL_DESC_ALLOC_TYPE, "0"},
            {ird, "IRD", SQL_DESC_ARRAY_SIZE, "-1 HY091 InvalidDescFieldIdent"},
            {ird, "IRD", SQL_DESC_BIND_TYPE, "-1 HY091 InvalidDescFieldIdent"},
        };
        for (auto const& entry : cases)
        {
            SCOPED_TRACE(std::string(entry.kind) + " " + std::to_string(entry.field));
            // Wide enough for the largest result in the table, a pointer or an SQLULEN, so one
            // variable serves every case.
            SQLULEN value = 0;
            EXPECT_EQ(entry.result,
                      Result(entry.descriptor->SQLGetDescFieldW(0, entry.field, &value, sizeof(value), nullptr),
                             *entry.descriptor));
        }
    }

    TEST_F(StatementDescriptorsTest, CopiesBetweenDescriptorKinds)
    {
        AppDescriptor& ard = *m_statement->GetARD();
        AppDescriptor& apd = *m_statement->GetAPD();
        ImplParamDescriptor& ipd = *m_statement->GetIPD();
        ImplRowDescriptor& ird = *m_statement->GetIRD();
        SQLLEN indicator = 0;
        char buffer[10];
        // One record with a buffer and one without, so the copy can be checked both for its
        // pointers and for its second record.
        ard.SqlBindCol(1, SQL_C_CHAR, 10, buffer, &indicator, &indicator);
        ard.SqlBindCol(2, SQL_C_LONG, 4, nullptr, nullptr, nullptr);

        // Into the IRD: always refused.
        EXPECT_EQ("-1 HY016 CannotModImpRowDesc", Result(ird.SQLCopyDesc(&ard), ird));
        EXPECT_EQ("-1 HY016 CannotModImpRowDesc", Result(ird.SQLCopyDesc(&ipd), ird));

        // ARD into APD: records and pointers.
        EXPECT_EQ("0", Result(apd.SQLCopyDesc(&ard), apd));
        EXPECT_EQ(2, Get<SQLSMALLINT>(apd, 0, SQL_DESC_COUNT));
        EXPECT_EQ(SQL_C_CHAR, Get<SQLSMALLINT>(apd, 1, SQL_DESC_CONCISE_TYPE));
        EXPECT_EQ(static_cast<void*>(buffer), Get<SQLPOINTER>(apd, 1, SQL_DESC_DATA_PTR));
        EXPECT_EQ(static_cast<void*>(&indicator), Get<SQLPOINTER>(apd, 1, SQL_DESC_INDICATOR_PTR));
        EXPECT_EQ(SQL_C_LONG, Get<SQLSMALLINT>(apd, 2, SQL_DESC_CONCISE_TYPE));

        // IPD into an explicit descriptor: no pointers to copy, and SQL_VARCHAR is no C type.
        EXPECT_EQ("0", Set(ipd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_INTEGER)));
        AppDescriptor& explicitDescriptor = *AllocDescriptor();
        EXPECT_EQ("0", Result(explicitDescriptor.SQLCopyDesc(&ipd), explicitDescriptor));
        // This copy passes because SQL_INTEGER and SQL_C_LONG are the same number. Each record's
        // type is checked as a C type, which is why SQL_VARCHAR fails further down.
        EXPECT_EQ(SQL_INTEGER, Get<SQLSMALLINT>(explicitDescriptor, 1, SQL_DESC_CONCISE_TYPE));
        EXPECT_EQ(nullptr, Get<SQLPOINTER>(explicitDescriptor, 1, SQL_DESC_DATA_PTR));
        EXPECT_EQ("0", Set(ipd, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_VARCHAR)));
        EXPECT_EQ("-1 HY021 IllegalDescConciseType", Result(explicitDescriptor.SQLCopyDesc(&ipd), explicitDescriptor));

        // An application descriptor into the IPD fails at its first record and leaves the IPD
        // and its count as they were.
        EXPECT_EQ("0", Set(ipd, 2, SQL_DESC_CONCISE_TYPE, Integer(SQL_DOUBLE)));
        EXPECT_EQ("-1 HY091 InvalidDescFieldIdent", Result(ipd.SQLCopyDesc(&ard), ipd));
        // Both descriptors have two records, so the count alone would not reveal a partial copy.
        // The types checked next show that the IPD's own records are still there.
        EXPECT_EQ(2, Get<SQLSMALLINT>(ipd, 0, SQL_DESC_COUNT));
        EXPECT_EQ(SQL_VARCHAR, Get<SQLSMALLINT>(ipd, 1, SQL_DESC_CONCISE_TYPE));
        EXPECT_EQ(SQL_DOUBLE, Get<SQLSMALLINT>(ipd, 2, SQL_DESC_CONCISE_TYPE));
        // The table has a slot for record 0 as well, so two records mean a size of 3.
        EXPECT_EQ(3u, ipd.GetRecordTableSize());

        // IPD into IPD of another statement: the count agrees with the records.
        Statement* other = AllocStatement();
        ImplParamDescriptor& otherIpd = *other->GetIPD();
        EXPECT_EQ("0", Result(otherIpd.SQLCopyDesc(&ipd), otherIpd));
        EXPECT_EQ(2, Get<SQLSMALLINT>(otherIpd, 0, SQL_DESC_COUNT));
        EXPECT_EQ(3u, otherIpd.GetRecordTableSize());
        EXPECT_EQ(SQL_DOUBLE, Get<SQLSMALLINT>(otherIpd, 2, SQL_DESC_CONCISE_TYPE));
    }

    // A copy into an application descriptor reads as its source: a datetime record keeps its
    // fractional-seconds precision, although its length (a column's display size in the IRD, 0 in a
    // bound buffer) is written to the same place.
    TEST_F(StatementDescriptorsTest, ACopyReadsAsItsSourceWhateverTheType)
    {
        // The fields an application reads: the length where it is not the precision, the leading
        // precision of an interval.
        auto fields = [](Descriptor& in_descriptor)
        {
            // The type decides which fields are compared. The length is left out for datetime
            // records, and the leading precision is read for intervals only.
            SQLSMALLINT const type = Get<SQLSMALLINT>(in_descriptor, 1, SQL_DESC_TYPE);
            std::string text = std::to_string(Get<SQLSMALLINT>(in_descriptor, 1, SQL_DESC_CONCISE_TYPE));
            text += " code " + std::to_string(Get<SQLSMALLINT>(in_descriptor, 1, SQL_DESC_DATETIME_INTERVAL_CODE));
            text += " precision " + std::to_string(Get<SQLSMALLINT>(in_descriptor, 1, SQL_DESC_PRECISION));
            text += " scale " + std::to_string(Get<SQLSMALLINT>(in_descriptor, 1, SQL_DESC_SCALE));
            text += " octets " + std::to_string(Get<SQLLEN>(in_descriptor, 1, SQL_DESC_OCTET_LENGTH));
            if (SQL_DATETIME != type)
            {
                text += " length " + std::to_string(Get<SQLULEN>(in_descriptor, 1, SQL_DESC_LENGTH));
            }
            if (SQL_INTERVAL == type)
            {
                text += " leading " +
                        std::to_string(Get<SQLINTEGER>(in_descriptor, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION));
            }
            return text;
        };
        KadroFake::FakeColumn timestamp;
        timestamp.name = "ts";
        timestamp.sqlType = SQL_TYPE_TIMESTAMP;
        timestamp.scale = 3;
        // A result set without rows is enough, since the IRD is filled from the columns.
        KadroFake::FakeResultSet result(*m_connection->GetDAZConnection(),
                                        KadroFake::FakeResult::Rows({timestamp}, {}));
        m_statement->GetIRD()->PopulateRecords(result.GetSelectColumns());
        SQL_TIMESTAMP_STRUCT buffer;
        // A source gets a new explicit descriptor to fill and returns the descriptor to copy from.
        // The column case ignores the one it was given and returns the IRD.
        struct Case
        {
            char const* name;
            std::function<Descriptor&(AppDescriptor&)> source;
        } const cases[] = {
            {"a timestamp column", [&](AppDescriptor&) -> Descriptor& { return *m_statement->GetIRD(); }},
            {"a bound timestamp",
             [&](AppDescriptor& io_source) -> Descriptor&
             {
                 io_source.SqlBindCol(1, SQL_C_TYPE_TIMESTAMP, 16, &buffer, nullptr, nullptr);
                 return io_source;
             }},
            {"a timestamp of 3 digits",
             [&](AppDescriptor& io_source) -> Descriptor&
             {
                 io_source.SqlBindCol(1, SQL_C_TYPE_TIMESTAMP, 16, nullptr, nullptr, nullptr);
                 // Set after the bind, as the bind describes the whole record. A precision of 3
                 // differs from what the bind alone leaves room to assume, so a copy that lost it
                 // would show.
                 EXPECT_EQ("0", Set(io_source, 1, SQL_DESC_PRECISION, Integer(3)));
                 return io_source;
             }},
            {"a bound date",
             [&](AppDescriptor& io_source) -> Descriptor&
             {
                 io_source.SqlBindCol(1, SQL_C_TYPE_DATE, 6, &buffer, nullptr, nullptr);
                 return io_source;
             }},
            {"a numeric",
             [&](AppDescriptor& io_source) -> Descriptor&
             {
                 EXPECT_EQ("0", Set(io_source, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_NUMERIC)));
                 EXPECT_EQ("0", Set(io_source, 1, SQL_DESC_PRECISION, Integer(12)));
                 EXPECT_EQ("0", Set(io_source, 1, SQL_DESC_SCALE, Integer(4)));
                 return io_source;
             }},
            {"an interval with seconds",
             [&](AppDescriptor& io_source) -> Descriptor&
             {
                 EXPECT_EQ("0", Set(io_source, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_INTERVAL_DAY_TO_SECOND)));
                 EXPECT_EQ("0", Set(io_source, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, Integer(5)));
                 // An interval with seconds has two precisions, 5 for its leading field and 3 for
                 // the fraction. Both are compared, so a copy that mixed them up would fail.
                 EXPECT_EQ("0", Set(io_source, 1, SQL_DESC_PRECISION, Integer(3)));
                 return io_source;
             }},
            {"a character buffer",
             [&](AppDescriptor& io_source) -> Descriptor&
             {
                 io_source.SqlBindCol(1, SQL_C_CHAR, 40, nullptr, nullptr, nullptr);
                 return io_source;
             }},
        };
        for (Case const& entry : cases)
        {
            SCOPED_TRACE(entry.name);
            // Source and target are new for each case, so a type or precision from an earlier case
            // cannot hide a field the copy missed.
            Descriptor& source = entry.source(*AllocDescriptor());
            AppDescriptor& target = *AllocDescriptor();
            ASSERT_EQ("0", Result(target.SQLCopyDesc(&source), target));
            EXPECT_EQ(fields(source), fields(target));
        }
    }

    TEST_F(StatementDescriptorsTest, FreeingAnExplicitDescriptorGivesEveryStatementItsOwnBack)
    {
        Statement* second = AllocStatement();
        AppDescriptor* descriptor = AllocDescriptor();
        // One explicit descriptor takes three roles: ARD of both statements and APD of the second.
        // Freeing it has to undo all three.
        m_statement->UseAppDescriptor(Kadro::ODBC::IStatementContext::ARD, descriptor->GetHandle());
        second->UseAppDescriptor(Kadro::ODBC::IStatementContext::ARD, descriptor->GetHandle());
        second->UseAppDescriptor(Kadro::ODBC::IStatementContext::APD, descriptor->GetHandle());
        EXPECT_EQ(descriptor, m_statement->GetARD());
        EXPECT_EQ(descriptor, second->GetAPD());
        // Giving up one role keeps the statement a listener while the other still uses it.
        second->UseAppDescriptor(Kadro::ODBC::IStatementContext::ARD, nullptr);
        // A null handle gives the statement its implicit descriptor back for that role.
        EXPECT_EQ(second->GetImplicitARD(), second->GetARD());
        auto& explicitDescriptor = static_cast<Kadro::ODBC::ExplicitAppDescriptor&>(*descriptor);
        // The statement is still tied to the descriptor through its APD role. Were it dropped as a
        // listener here, freeing the descriptor would leave that role pointing at a freed object.
        EXPECT_TRUE(explicitDescriptor.HasListener(second));
        second->UseAppDescriptor(Kadro::ODBC::IStatementContext::ARD, descriptor->GetHandle());

        SQLLEN indicator = 0;
        // The implicit ARD goes on existing while an explicit one stands in for it, so it can be
        // bound now and must show that binding once it is back in use.
        m_statement->GetImplicitARD()->SqlBindCol(1, SQL_C_LONG, 4, nullptr, &indicator, &indicator);
        // Ends the life of the explicit descriptor: neither of the two names for it may be used
        // below, which is why the checks compare with the implicit descriptors.
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_DESC, descriptor->GetHandle()));
        EXPECT_EQ(m_statement->GetImplicitARD(), m_statement->GetARD());
        EXPECT_EQ(second->GetImplicitARD(), second->GetARD());
        EXPECT_EQ(second->GetImplicitAPD(), second->GetAPD());
        // The implicit ARD keeps its bindings.
        EXPECT_EQ(static_cast<void*>(&indicator), Get<SQLPOINTER>(*m_statement->GetARD(), 1, SQL_DESC_INDICATOR_PTR));
    }

    TEST_F(StatementDescriptorsTest, StatementsFreedBeforeTheirExplicitDescriptorLeaveItsListeners)
    {
        AppDescriptor* descriptor = AllocDescriptor();
        Statement* second = AllocStatement();
        // Both roles of the statement use the descriptor, so freeing the statement must end its
        // listening for both.
        second->UseAppDescriptor(Kadro::ODBC::IStatementContext::APD, descriptor->GetHandle());
        second->UseAppDescriptor(Kadro::ODBC::IStatementContext::ARD, descriptor->GetHandle());
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, second->GetHandle()));
        // The statement is already freed, so the pointer serves only to ask whether it is still
        // listed. A listener left over would be reached when the descriptor is freed next.
        EXPECT_FALSE(static_cast<Kadro::ODBC::ExplicitAppDescriptor*>(descriptor)->HasListener(second));
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_DESC, descriptor->GetHandle()));
    }

    TEST_F(StatementDescriptorsTest, RowDescriptorAnswersFromTheColumns)
    {
        ImplRowDescriptor& ird = *m_statement->GetIRD();
        SQLSMALLINT count = 0;
        // Before a prepare even the count is an error, HY007, and not 0. That keeps a statement
        // never prepared apart from one prepared without result columns.
        EXPECT_EQ("-1 HY007 StmtNotPrep", Result(ird.SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr), ird));

        KadroFake::FakeColumn varchar;
        varchar.name = "wide";
        varchar.sqlType = SQL_VARCHAR;
        varchar.columnSize = 40000;
        KadroFake::FakeColumn wide;
        wide.name = "";
        wide.sqlType = SQL_WVARCHAR;
        wide.columnSize = 10;
        KadroFake::FakeResultSet result(*m_connection->GetDAZConnection(),
                                        KadroFake::FakeResult::Rows({varchar, wide}, {}));
        EXPECT_THROW(ird.GetColumnCount(), Kadro::Support::ErrorException);
        // Null columns stand for a prepared statement that returns no result: the count is then a
        // valid 0, and GetColumnCount no longer throws.
        ird.PopulateRecords(nullptr);
        // A header field always has a value: no columns count 0.
        count = -1;
        EXPECT_EQ(SQL_SUCCESS, ird.SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr));
        EXPECT_EQ(0, count);
        EXPECT_EQ(0, ird.GetColumnCount());
        ird.PopulateRecords(result.GetSelectColumns());
        EXPECT_EQ(2, Get<SQLSMALLINT>(ird, 0, SQL_DESC_COUNT));
        EXPECT_EQ(2, ird.GetColumnCount());
        // 40000 is above 32767, the largest SQLSMALLINT, and the precision of this column reads 0.
        // The full size is available from the length and the octet length.
        EXPECT_EQ(0, Get<SQLSMALLINT>(ird, 1, SQL_DESC_PRECISION));
        EXPECT_EQ(40000u, Get<SQLULEN>(ird, 1, SQL_DESC_LENGTH));
        EXPECT_EQ(40000, Get<SQLLEN>(ird, 1, SQL_DESC_OCTET_LENGTH));
        // The width of a wide character depends on the driver manager's encoding, so byte counts
        // are derived from it: 10 characters are 20 bytes with 2-byte units and 40 with 4-byte
        // units.
        size_t const unit = Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
        EXPECT_EQ(static_cast<SQLLEN>(10 * unit), Get<SQLLEN>(ird, 2, SQL_DESC_OCTET_LENGTH));
        EXPECT_EQ(SQL_UNNAMED, Get<SQLSMALLINT>(ird, 2, SQL_DESC_UNNAMED));
        // Starts at -1, so the 0 expected for the empty name must have been written by the call.
        SQLINTEGER length = -1;
        unsigned char name[64] = {};
        EXPECT_EQ(SQL_SUCCESS, ird.SQLGetDescFieldW(2, SQL_DESC_NAME, name, sizeof(name), &length));
        EXPECT_EQ(0, length);
        EXPECT_EQ(SQL_SUCCESS, ird.SQLGetDescFieldW(1, SQL_DESC_NAME, name, sizeof(name), &length));
        EXPECT_EQ(static_cast<SQLINTEGER>(4 * unit), length);
        EXPECT_EQ('w', name[0]);
        // SQLGetDescRecW counts the name in characters, SQLGetDescFieldW in bytes.
        SQLSMALLINT nameLength = -1;
        SQLSMALLINT recordType = 0;
        SQLLEN octetLength = 0;
        // The buffer size is passed in characters too: the 64 bytes are 32 characters with 2-byte
        // units. Passing 64 would let the call write past the array.
        EXPECT_EQ(SQL_SUCCESS, ird.SQLGetDescRecW(1, name, sizeof(name) / static_cast<SQLSMALLINT>(unit), &nameLength,
                                                  &recordType, nullptr, &octetLength, nullptr, nullptr, nullptr));
        EXPECT_EQ(4, nameLength);
        EXPECT_EQ(SQL_VARCHAR, recordType);
        EXPECT_EQ(40000, octetLength);
        SQLSMALLINT type = 0;
        EXPECT_EQ(SQL_NO_DATA, ird.SQLGetDescFieldW(3, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr));
        EXPECT_EQ("-1 07009 BookmarkColumnNotSupported",
                  Result(ird.SQLGetDescFieldW(0, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr), ird));
        EXPECT_EQ("-1 HY016 CannotModImpRowDesc", Set(ird, 1, SQL_DESC_CONCISE_TYPE, Integer(SQL_C_LONG)));
        // The records of an IRD are read-only, but this header field is the application's to set,
        // so the write passes.
        EXPECT_EQ("0", Set(ird, 0, SQL_DESC_ROWS_PROCESSED_PTR, &count));
        EXPECT_EQ("-1 HY016 CannotModImpRowDesc",
                  Result(ird.SQLSetDescRec(1, SQL_INTEGER, 0, 4, 0, 0, nullptr, nullptr, nullptr), ird));
        EXPECT_EQ("-1 HY091 InvalidDescFieldIdent",
                  Result(ird.SQLGetDescFieldW(1, SQL_DESC_ROWVER, &type, 0, nullptr), ird));
        // A reset takes the descriptor back to the state before the prepare, where even the count
        // is refused, rather than to one with no columns.
        ird.Reset();
        EXPECT_EQ("-1 HY007 StmtNotPrep", Result(ird.SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr), ird));
    }
}

namespace HandlesTest
{
    // Each copy involves two descriptors, and the two threads name them in opposite order. If each
    // held its target while waiting for its source, neither could go on, and the test would hang
    // at a join instead of failing an expectation.
    TEST_F(StatementDescriptorsTest, CopiesInOppositeDirectionsDoNotWaitForEachOther)
    {
        AppDescriptor& first = *AllocDescriptor();
        AppDescriptor& second = *AllocDescriptor();
        // The two start with different records, so the first copies really replace contents.
        first.SqlBindCol(1, SQL_C_LONG, 4, nullptr, nullptr, nullptr);
        second.SqlBindCol(2, SQL_C_CHAR, 8, nullptr, nullptr, nullptr);
        // Atomic because both threads add to it. The result is checked once, on the main thread
        // after both joins.
        std::atomic<int> failures{0};
        auto copy = [&](AppDescriptor& in_target, AppDescriptor& in_source)
        {
            for (int i = 0; i < 300; ++i)
            {
                if (SQL_SUCCESS != in_target.SQLCopyDesc(&in_source))
                {
                    ++failures;
                }
            }
        };
        // std::thread copies its arguments, so std::ref is needed for the threads to work on these
        // two descriptors themselves.
        std::thread forward(copy, std::ref(first), std::ref(second));
        std::thread backward(copy, std::ref(second), std::ref(first));
        forward.join();
        backward.join();
        EXPECT_EQ(0, failures);
    }
}

namespace HandlesTest
{
    // Statements made at once on different connections make their application descriptors at once,
    // each under its own connection's lock only: every descriptor still gets an identity of its own,
    // which tells it from a later descriptor at the same address (ThreadSanitizer runs this too).
    TEST_F(StatementDescriptorsTest, DescriptorsMadeAtOnceOnDifferentConnectionsHaveIdentitiesOfTheirOwn)
    {
        constexpr int THREADS = 4;
        constexpr int CYCLES = 100;
        std::vector<Connection*> connections;
        for (int t = 0; t < THREADS; ++t)
        {
            // Connections are made and connected here, one after another, so the threads compete
            // only in making and freeing statements.
            connections.push_back(AllocConnection());
            Connect(connections.back());
        }
        // Every thread appends to the inner vector of its own index, and the outer one has its
        // full size from the start, so no lock is needed.
        std::vector<std::vector<std::pair<double, double>>> identities(THREADS);
        // Holds the threads back until all of them exist. Otherwise the first could be through its
        // cycles before the last is started.
        KadroTest::ThreadSignal go;
        std::vector<std::unique_ptr<KadroTest::BoundedThread>> threads;
        for (int t = 0; t < THREADS; ++t)
        {
            // The index is captured by value, since the loop goes on changing it while the thread
            // runs. The rest is captured by reference and outlives the threads, which are joined
            // below.
            threads.emplace_back(new KadroTest::BoundedThread(
                [&, t]
                {
                    EXPECT_TRUE(go.Wait());
                    for (int i = 0; i < CYCLES; ++i)
                    {
                        SQLHANDLE handle = nullptr;
                        if (SQL_SUCCESS != connections[t]->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle))
                        {
                            ADD_FAILURE() << "thread " << t << ", cycle " << i;
                            // Gives up this thread's remaining cycles. Its list then stays short,
                            // so the size check below fails as well.
                            return;
                        }
                        Statement* const statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
                        for (AppDescriptor const* descriptor : {statement->GetARD(), statement->GetAPD()})
                        {
                            double const* const identity = descriptor->GetIdentity();
                            // The two numbers are copied while the statement lives; the pointer to
                            // them belongs to a descriptor that is freed at the end of the cycle.
                            identities[t].emplace_back(identity[0], identity[1]);
                        }
                        // Freeing in every cycle lets later descriptors land at the address of
                        // earlier ones, the case in which only the identity tells them apart.
                        EXPECT_EQ(SQL_SUCCESS, connections[t]->SQLFreeHandle(SQL_HANDLE_STMT, handle));
                    }
                }));
        }
        go.Raise();
        for (auto& thread : threads)
        {
            // The lists are read only after all threads have ended, so the main thread needs no
            // lock for them either.
            thread->Join();
        }
        std::set<std::pair<double, double>> distinct;
        for (auto const& own : identities)
        {
            // Two application descriptors per statement and 100 cycles make 200 identities per
            // thread.
            EXPECT_EQ(2u * CYCLES, own.size());
            distinct.insert(own.begin(), own.end());
        }
        // A set keeps equal pairs once, so a single identity given out twice, in one thread or
        // across two, would bring the total below 2 * 100 * 4 = 800.
        EXPECT_EQ(2u * CYCLES * THREADS, distinct.size());
    }
}
