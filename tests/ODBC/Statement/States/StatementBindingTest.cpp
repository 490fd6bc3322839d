// Binding over the statement states: columns and parameters bound into the descriptors (a bind
// refused leaves them as they were, the same shape bound again rewrites what other writers
// changed), and what the descriptors then describe of parameters, columns and row counts.

#include "StatementStatesFixture.h"

#include "BoundedThread.h"
#include "ThreadSignal.h"

#include "FakeScript.h"
#include "RecordingLogger.h"

#include "Attributes/ConnectionAttributes.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZMetadataTypes.h"
#include "DAZ/DAZResultTypes.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/Descriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Statement/Statement.h"
#include "Statement/States/StatementStateRunner.h"
#include "Support/AttributeData.h"
#include "Support/EncodingInfo.h"
#include "Support/Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace HandlesTest
{
    // Each refused bind is followed by a check of its SQLSTATE, and the ARD count must still be 0
    // afterwards, so a refusal may not leave a half-made record. The successful bind comes last
    // because it is the first step allowed to change that count.
    TEST_F(StatementStatesTest, BindingColumns)
    {
        SQLINTEGER target = 0;
        SQLLEN indicator = 0;
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindCol(0, SQL_C_SLONG, &target, 0, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HYC00 BookmarkColumnNotSupported"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindCol(1, 12345, &target, 0, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HYC00 SqlCTypeNotSupported"}, Diagnostics());
        EXPECT_EQ(0, Count(m_statement->GetARD()));
        char text[8] = {};
        // The C type and target are valid here, so the negative buffer length of -8 is the only
        // reason left to refuse the call.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindCol(1, SQL_C_CHAR, text, -8, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY090 InvalidStrOrBuffLen"}, Diagnostics());
        EXPECT_EQ(0, Count(m_statement->GetARD()));

        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(2, SQL_C_SLONG, &target, 0, &indicator));
        // The count is the highest bound record number, not how many columns are bound: binding
        // column 2 alone gives 2, with column 1 left unbound.
        EXPECT_EQ(2, Count(m_statement->GetARD()));
        // Unbinding does not look at the C type.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(2, 12345, nullptr, 0, nullptr));
        // A null target unbinds the column. Nothing is bound below column 2, so the count falls
        // from 2 straight to 0 rather than to 1.
        EXPECT_EQ(0, Count(m_statement->GetARD()));
    }

    TEST_F(StatementStatesTest, BindingColumnsAboveTheSelectLimit)
    {
        // The limit has to be scripted before Connect runs, so that the connection reporting it is
        // the one the tested statement is allocated on.
        KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_MAX_COLUMNS_IN_SELECT] = UInt16(3);
        Statement* statement = AllocStatement();
        Connection* connection = AllocConnection();
        Connect(connection);
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
        // SQLAllocHandle returns an opaque handle. The driver's handle map turns it into the
        // Statement object whose descriptors and diagnostics the test reads directly.
        statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        SQLINTEGER target = 0;
        // The limit is inclusive: with a maximum of 3, column 3 binds and column 4 is refused as
        // an invalid descriptor index.
        EXPECT_EQ(SQL_SUCCESS, statement->SQLBindCol(3, SQL_C_SLONG, &target, 0, nullptr));
        EXPECT_EQ(SQL_ERROR, statement->SQLBindCol(4, SQL_C_SLONG, &target, 0, nullptr));
        EXPECT_EQ(std::vector<std::string>{"07009 InvalidDescIndex"}, States(statement->GetDiagManager()));
        int16_t count = Count(statement->GetARD());
        // The refused bind of column 4 must not have grown the ARD, so the count stays at the 3
        // left by the successful bind.
        EXPECT_EQ(3, count);
    }

    // One SQLBindParameter call writes two descriptors: the IPD receives the SQL type with its
    // size and digits, the APD receives the application's buffer. Each case binds parameter 1
    // again over the record of the case before, so leftovers of an earlier type would show up too.
    TEST_F(StatementStatesTest, BindingParametersFillsBothParameterDescriptors)
    {
        struct Case
        {
            SQLSMALLINT sqlType;
            SQLULEN columnSize;
            SQLSMALLINT digits;
            SQLSMALLINT field;
            SQLLEN expected;
        };
        // Which IPD field takes the column size and the digits depends on the SQL type. For
        // DECIMAL(12,3) the size 12 becomes the precision and the digits 3 the scale. For a
        // timestamp the digits 6 become the precision, not the size 26. For VARCHAR the size 50
        // becomes the length.
        std::vector<Case> const cases = {
            {SQL_DECIMAL, 12, 3, SQL_DESC_PRECISION, 12},
            {SQL_DECIMAL, 12, 3, SQL_DESC_SCALE, 3},
            {SQL_TYPE_TIMESTAMP, 26, 6, SQL_DESC_PRECISION, 6},
            {SQL_VARCHAR, 50, 0, SQL_DESC_LENGTH, 50},
        };
        char buffer[64] = {};
        SQLLEN indicator = 0;
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.sqlType);
            ASSERT_EQ(SQL_SUCCESS,
                      m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, c.sqlType, c.columnSize, c.digits,
                                                    buffer, sizeof(buffer), &indicator))
                << ::testing::PrintToString(Diagnostics());
            SQLLEN value = 0;
            SQLINTEGER length = 0;
            ImplParamDescriptor* ipd = m_statement->GetIPD();
            ASSERT_EQ(SQL_SUCCESS, ipd->SQLGetDescFieldW(1, c.field, &value, sizeof(value), &length));
            // Precision and scale are SQLSMALLINT fields, while the length is a full SQLLEN. The
            // value is therefore cut down to the small width before comparing, except for the
            // length, which has to keep all its bits.
            if (SQL_DESC_LENGTH != c.field)
            {
                value = static_cast<SQLSMALLINT>(value);
            }
            EXPECT_EQ(c.expected, value);
            SQLSMALLINT type = 0;
            ASSERT_EQ(SQL_SUCCESS, ipd->SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &type, 0, &length));
            EXPECT_EQ(c.sqlType, type);
            SQLPOINTER data = nullptr;
            // The buffer address belongs to the application side, so it is read from the APD,
            // whereas the type and size above came from the IPD.
            ASSERT_EQ(SQL_SUCCESS, m_statement->GetAPD()->SQLGetDescFieldW(1, SQL_DESC_DATA_PTR, &data, 0, &length));
            EXPECT_EQ(static_cast<SQLPOINTER>(buffer), data);
        }
    }

    // Parameter 1 is bound successfully first, so both descriptors hold exactly one record. The
    // later calls aim at parameter 2, or at the invalid number 0, and the counts must still be 1
    // at the end: a refusal neither adds a record nor removes the existing one.
    TEST_F(StatementStatesTest, RefusedParameterBindingsLeaveTheDescriptorsAsTheyWere)
    {
        char buffer[16] = {};
        SQLLEN indicator = 0;
        // An output character parameter without a buffer may only have no length.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                                                             nullptr, 0, &indicator));
        // The only difference from the accepted call above, apart from the parameter number, is
        // the length: a null output buffer passes with length 0 but is refused with length 10.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, nullptr,
                                                           10, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY009 InvalidArgumentValue"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer,
                                                           -5, &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY090 InvalidStrOrBuffLen"}, Diagnostics());
        // An unknown C type is reported as HY003 for a parameter, although SQLBindCol reports the
        // same condition as HYC00. An unknown SQL type has its own state, HY004.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, SQL_PARAM_INPUT, 12345, SQL_VARCHAR, 10, 0, buffer,
                                                           sizeof(buffer), &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY003 SqlCTypeNotSupported"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, 12345, 10, 0, buffer,
                                                           sizeof(buffer), &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY004 SqlTypeNotSupported"}, Diagnostics());
        // A parameter type the IPD refuses fails after the record was made: it is dropped again.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(2, 99, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer,
                                                           sizeof(buffer), &indicator));
        EXPECT_EQ(std::vector<std::string>{"HY105 InvalidParameterType"}, Diagnostics());
        // Both descriptors are checked because the record is made in each of them; dropping it
        // from one alone would leave the APD and the IPD with different parameter counts.
        EXPECT_EQ(1, Count(m_statement->GetAPD()));
        EXPECT_EQ(1, Count(m_statement->GetIPD()));
        EXPECT_EQ(SQL_ERROR, m_statement->SQLBindParameter(0, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer,
                                                           sizeof(buffer), &indicator));
        // For parameter number 0 only the presence of a single diagnostic is fixed, not its state
        // or text.
        EXPECT_EQ(1u, Diagnostics().size());
        EXPECT_EQ(1, Count(m_statement->GetAPD()));
        EXPECT_EQ(1, Count(m_statement->GetIPD()));
    }

    /// One SQLBindParameter call's arguments that shape the IPD record.
    struct ParameterShape
    {
        SQLSMALLINT ioType;
        // The C type shapes the IPD record as well: with SQL_INTEGER, SQL_C_ULONG makes the record
        // unsigned and SQL_C_SLONG makes it signed.
        SQLSMALLINT cType;
        SQLSMALLINT sqlType;
        SQLULEN columnSize;
        SQLSMALLINT digits;
    };

    // Fixture for binding parameter 1 again and again. Buffer, length and indicator are the same
    // in every Bind call, so two calls with an equal shape pass identical arguments, which is the
    // situation where the statement may leave its records untouched. The tests then check that it
    // does so only when the records still hold what the bind would write.
    class ParameterRebindTest : public StatementStatesTest
    {
    protected:
        SQLRETURN Bind(ParameterShape const& in_shape)
        {
            return m_statement->SQLBindParameter(1, in_shape.ioType, in_shape.cType, in_shape.sqlType,
                                                 in_shape.columnSize, in_shape.digits, m_buffer, sizeof(m_buffer),
                                                 &m_indicator);
        }

        /// A field of IPD record 1, read at the width of its kind.
        SQLLEN Field(SQLSMALLINT in_field)
        {
            // The word is zeroed because the driver writes only as many bytes as the field has; a
            // two-byte field would otherwise be read together with stale bytes.
            SQLLEN value = 0;
            SQLINTEGER length = 0;
            EXPECT_EQ(SQL_SUCCESS,
                      m_statement->GetIPD()->SQLGetDescFieldW(1, in_field, &value, sizeof(value), &length));
            return (SQL_DESC_LENGTH == in_field) ? value : static_cast<SQLSMALLINT>(value);
        }

        // The buffer and the indicator are members rather than locals of Bind because the APD
        // keeps their addresses after the call returns.
        char m_buffer[32] = {};
        SQLLEN m_indicator = 0;
    };

    // Guards against deciding from the arguments alone that a repeated bind has nothing to do.
    // Each case binds DECIMAL(10,2), changes the IPD record by a route other than
    // SQLBindParameter, then binds the same shape again. In the precision case the field goes from
    // 10 to 5 and must be 10 again; a bind skipped because its arguments match the previous ones
    // would leave 5.
    TEST_F(ParameterRebindTest, TheSameShapeAgainRewritesWhatOtherWritersChangedSinceTheLastBind)
    {
        ParameterShape const decimal{SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2};
        Statement* other = nullptr;
        struct Case
        {
            char const* name;
            // Changes IPD record 1 of the statement under test through the descriptor's own
            // functions, so the statement's bind code is not involved.
            std::function<SQLRETURN(ImplParamDescriptor&)> meddle;
        };
        std::vector<Case> const cases = {
            {"precision field", [](ImplParamDescriptor& ipd)
             { return ipd.SQLSetDescFieldW(1, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(5), 0); }},
            {"scale field", [](ImplParamDescriptor& ipd)
             { return ipd.SQLSetDescFieldW(1, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(0), 0); }},
            {"type field", [](ImplParamDescriptor& ipd)
             { return ipd.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_NUMERIC), 0); }},
            {"parameter type field",
             [](ImplParamDescriptor& ipd) {
                 return ipd.SQLSetDescFieldW(1, SQL_DESC_PARAMETER_TYPE,
                                             reinterpret_cast<SQLPOINTER>(SQL_PARAM_INPUT_OUTPUT), 0);
             }},
            {"whole record", [](ImplParamDescriptor& ipd)
             { return ipd.SQLSetDescRec(1, SQL_NUMERIC, 0, 0, 4, 1, nullptr, nullptr, nullptr); }},
            {"copy from another statement",
             [&](ImplParamDescriptor& ipd)
             {
                 // The source is a second statement with parameter 1 bound as NUMERIC(7,5), which
                 // differs from DECIMAL(10,2) in type, precision and scale. SQLCopyDesc then
                 // overwrites the whole IPD of the tested statement, without any single field
                 // being set.
                 SQLHANDLE handle = nullptr;
                 EXPECT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
                 other = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
                 EXPECT_EQ(SQL_SUCCESS, other->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 7, 5,
                                                                m_buffer, sizeof(m_buffer), &m_indicator));
                 return ipd.SQLCopyDesc(other->GetIPD());
             }},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(SQL_SUCCESS, Bind(decimal)) << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(SQL_SUCCESS, c.meddle(*m_statement->GetIPD()));
            // Proves that the case really disturbed the record. Without this check a change that
            // had no effect would let the expectations after the second bind pass without testing
            // anything. One differing field is enough: the scale case turns 2 into 0 and leaves
            // the others alone.
            bool const changed = (SQL_DECIMAL != Field(SQL_DESC_CONCISE_TYPE)) || (10 != Field(SQL_DESC_PRECISION)) ||
                                 (2 != Field(SQL_DESC_SCALE)) || (SQL_PARAM_INPUT != Field(SQL_DESC_PARAMETER_TYPE));
            EXPECT_TRUE(changed);
            ASSERT_EQ(SQL_SUCCESS, Bind(decimal)) << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(SQL_DECIMAL, Field(SQL_DESC_CONCISE_TYPE));
            EXPECT_EQ(10, Field(SQL_DESC_PRECISION));
            EXPECT_EQ(2, Field(SQL_DESC_SCALE));
            EXPECT_EQ(SQL_PARAM_INPUT, Field(SQL_DESC_PARAMETER_TYPE));
        }
    }

    // Resetting the parameters empties the APD, so a statement that remembers the last shape must
    // not conclude from equal arguments that the application record still exists. The shape is
    // bound twice before the reset to reach the state where a repeated bind may be skipped.
    TEST_F(ParameterRebindTest, AfterAResetOfTheParametersTheSameShapeBindsBothDescriptorsAgain)
    {
        ParameterShape const decimal{SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2};
        ASSERT_EQ(SQL_SUCCESS, Bind(decimal));
        ASSERT_EQ(SQL_SUCCESS, Bind(decimal));
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_RESET_PARAMS));
        AppDescriptor& apd = *m_statement->GetAPD();
        // Confirms that the reset removed the application record, so that the count of 1 after the
        // next bind can only come from that bind.
        EXPECT_EQ(0, Count(&apd));
        ASSERT_EQ(SQL_SUCCESS, Bind(decimal)) << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(1, Count(&apd));
        SQLSMALLINT type = 0;
        SQLPOINTER data = nullptr;
        SQLLEN octetLength = 0;
        SQLINTEGER length = 0;
        // A restored count alone would also be met by an empty record, so type, address and octet
        // length are read back too. The octet length is the 32 bytes of the fixture's buffer.
        ASSERT_EQ(SQL_SUCCESS, apd.SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &type, 0, &length));
        ASSERT_EQ(SQL_SUCCESS, apd.SQLGetDescFieldW(1, SQL_DESC_DATA_PTR, &data, 0, &length));
        ASSERT_EQ(SQL_SUCCESS, apd.SQLGetDescFieldW(1, SQL_DESC_OCTET_LENGTH, &octetLength, 0, &length));
        EXPECT_EQ(SQL_C_CHAR, type);
        EXPECT_EQ(static_cast<SQLPOINTER>(m_buffer), data);
        EXPECT_EQ(static_cast<SQLLEN>(sizeof(m_buffer)), octetLength);
        EXPECT_EQ(SQL_DECIMAL, Field(SQL_DESC_CONCISE_TYPE));
        EXPECT_EQ(10, Field(SQL_DESC_PRECISION));
        EXPECT_EQ(2, Field(SQL_DESC_SCALE));
    }

    // The counterpart of the test above on equal shapes: when a single argument differs, the bind
    // has to be carried out. Each case changes one argument and watches the IPD field that depends
    // on it.
    TEST_F(ParameterRebindTest, AnotherShapeIsBoundWhateverTheRecordHeld)
    {
        struct Case
        {
            char const* name;
            ParameterShape first;
            ParameterShape second;
            SQLSMALLINT field;
            // Values of the watched field under the first and the second shape. They have to
            // differ, or the case could not tell a performed bind from a skipped one.
            SQLLEN before;
            SQLLEN after;
        };
        SQLSMALLINT const in = SQL_PARAM_INPUT;
        std::vector<Case> const cases = {
            {"size",
             {in, SQL_C_CHAR, SQL_DECIMAL, 10, 2},
             {in, SQL_C_CHAR, SQL_DECIMAL, 12, 2},
             SQL_DESC_PRECISION,
             10,
             12},
            {"digits",
             {in, SQL_C_CHAR, SQL_DECIMAL, 10, 2},
             {in, SQL_C_CHAR, SQL_DECIMAL, 10, 3},
             SQL_DESC_SCALE,
             2,
             3},
            {"SQL type",
             {in, SQL_C_CHAR, SQL_DECIMAL, 10, 2},
             {in, SQL_C_CHAR, SQL_NUMERIC, 10, 2},
             SQL_DESC_CONCISE_TYPE,
             SQL_DECIMAL,
             SQL_NUMERIC},
            {"C type",
             {in, SQL_C_ULONG, SQL_INTEGER, 0, 0},
             {in, SQL_C_SLONG, SQL_INTEGER, 0, 0},
             SQL_DESC_UNSIGNED,
             SQL_TRUE,
             SQL_FALSE},
            {"direction",
             {in, SQL_C_CHAR, SQL_VARCHAR, 20, 0},
             {SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0},
             SQL_DESC_PARAMETER_TYPE,
             in,
             SQL_PARAM_INPUT_OUTPUT},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Twice: the second bind of a shape is the one that may leave the record as it is.
            ASSERT_EQ(SQL_SUCCESS, Bind(c.first)) << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(SQL_SUCCESS, Bind(c.first)) << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(c.before, Field(c.field));
            // The sequence is first, first, second, first. In the size case the precision reads
            // 10, then 12, then 10 again, so the return to an earlier shape is checked as well as
            // the departure from it.
            ASSERT_EQ(SQL_SUCCESS, Bind(c.second)) << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(c.after, Field(c.field));
            ASSERT_EQ(SQL_SUCCESS, Bind(c.first)) << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(c.before, Field(c.field));
        }
    }

    // Compares application records instead of listing expected values. Whatever happened to the
    // tested statement's APD since its last bind, the next bind must give the same field values as
    // a single bind on a new record, including fields that a change to another field altered along
    // the way.
    TEST_F(ParameterRebindTest, TheApplicationRecordBoundAgainHoldsWhatABindOfANewRecordWrites)
    {
        // The oracle: the same arguments bound once on a statement of their own, whose record is new.
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
        Statement* fresh = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
        // This indicator and the buffer below exist only to supply addresses different from the
        // ones bound, for the cases that redirect a pointer field.
        SQLLEN other = 0;
        char otherBuffer[8] = {};
        // Both statements are given the same buffer and indicator. The pointer fields of their
        // records can therefore be compared for equality like the numeric ones.
        auto const bind = [&](Statement& in_statement)
        {
            return in_statement.SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 12, 4, m_buffer,
                                                 sizeof(m_buffer), &m_indicator);
        };
        // The reference record is bound once here and is only read from then on; a later write to
        // it would change what every case is compared with.
        ASSERT_EQ(SQL_SUCCESS, bind(*fresh));
        auto const set = [](SQLSMALLINT in_field, SQLLEN in_value)
        {
            // The field and the value are captured by copy because the returned step runs after
            // this call has ended. The value travels inside the pointer argument, as
            // SQLSetDescField expects for integer fields, and the pointer cases pass their address
            // the same way.
            return [in_field, in_value](Statement& s)
            { return s.GetAPD()->SQLSetDescFieldW(1, in_field, reinterpret_cast<SQLPOINTER>(in_value), 0); };
        };
        struct Case
        {
            char const* name;
            // Steps applied in order between the repeated bind and the final one. An empty list
            // checks that simply binding again leaves the record right.
            std::vector<std::function<SQLRETURN(Statement&)>> meddle;
        };
        std::function<SQLRETURN(Statement&)> const reset = [](Statement& s) { return s.SQLFreeStmt(SQL_RESET_PARAMS); };
        // Used as a step, this lets a case put a bind between two changes. In the last case the
        // reset removes record 1, so it is bound again before its precision is set.
        std::function<SQLRETURN(Statement&)> const rebind = bind;
        std::vector<Case> const cases = {
            {"nothing", {}},
            {"precision", {set(SQL_DESC_PRECISION, 5)}},
            {"scale", {set(SQL_DESC_SCALE, 1)}},
            {"octet length", {set(SQL_DESC_OCTET_LENGTH, 4)}},
            {"concise type", {set(SQL_DESC_CONCISE_TYPE, SQL_C_CHAR)}},
            {"data pointer", {set(SQL_DESC_DATA_PTR, reinterpret_cast<SQLLEN>(otherBuffer))}},
            {"indicator pointer", {set(SQL_DESC_INDICATOR_PTR, reinterpret_cast<SQLLEN>(&other))}},
            {"reset", {reset}},
            {"precision, then reset", {set(SQL_DESC_PRECISION, 5), reset}},
            {"precision, bind, reset", {set(SQL_DESC_PRECISION, 5), rebind, reset}},
            {"reset, precision", {reset, rebind, set(SQL_DESC_PRECISION, 5)}},
        };
        // These take in the length and verbose type as well as the fields the cases set directly,
        // because writing one descriptor field, the concise type above all, can change others.
        std::vector<SQLSMALLINT> const fields = {
            SQL_DESC_CONCISE_TYPE, SQL_DESC_TYPE,     SQL_DESC_OCTET_LENGTH,  SQL_DESC_PRECISION,       SQL_DESC_SCALE,
            SQL_DESC_LENGTH,       SQL_DESC_DATA_PTR, SQL_DESC_INDICATOR_PTR, SQL_DESC_OCTET_LENGTH_PTR};
        auto const read = [](Statement& in_statement, SQLSMALLINT in_field)
        {
            // Every field read into a zeroed word: each writes its own width.
            SQLLEN value = 0;
            SQLINTEGER length = 0;
            EXPECT_EQ(SQL_SUCCESS,
                      in_statement.GetAPD()->SQLGetDescFieldW(1, in_field, &value, sizeof(value), &length));
            return value;
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Twice first: the second bind is the one that may leave the record as it is.
            ASSERT_EQ(SQL_SUCCESS, bind(*m_statement)) << ::testing::PrintToString(Diagnostics());
            ASSERT_EQ(SQL_SUCCESS, bind(*m_statement)) << ::testing::PrintToString(Diagnostics());
            for (auto const& step : c.meddle)
            {
                ASSERT_EQ(SQL_SUCCESS, step(*m_statement)) << ::testing::PrintToString(Diagnostics());
            }
            ASSERT_EQ(SQL_SUCCESS, bind(*m_statement)) << ::testing::PrintToString(Diagnostics());
            for (SQLSMALLINT const field : fields)
            {
                // Both records are read by the same function into a zeroed word, so fields of
                // different widths compare correctly without a list of their sizes.
                EXPECT_EQ(read(*fresh, field), read(*m_statement, field)) << "field " << field;
            }
        }
    }

    // The description comes from the record that SQLBindParameter wrote: DECIMAL with 3 digits is
    // what the bind said, not something derived from the query text. Parameter 2 was never bound,
    // so describing it fails with one diagnostic.
    TEST_F(StatementStatesTest, DescribingParametersReadsTheParameterDescriptor)
    {
        ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT ?"));
        char buffer[16] = {};
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 3, buffer,
                                                             sizeof(buffer), nullptr));
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        // Starting at -1, which is none of the expected answers, makes an output the driver failed
        // to write visible.
        SQLSMALLINT digits = -1;
        SQLSMALLINT nullable = -1;
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLDescribeParam(1, &type, &size, &digits, &nullable))
            << ::testing::PrintToString(Diagnostics());
        EXPECT_EQ(SQL_DECIMAL, type);
        EXPECT_EQ(3, digits);
        EXPECT_EQ(SQL_NULLABLE, nullable);
        EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeParam(2, &type, &size, &digits, &nullable));
        EXPECT_EQ(1u, Diagnostics().size());
    }

    TEST_F(StatementStatesTest, ColumnAttributesOfAResult)
    {
        OpenCursor();
        std::vector<unsigned char> name(64, 0);
        SQLSMALLINT length = 0;
        SQLLEN numeric = -1;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_NAME, name.data(), 64, &length, &numeric));
        // The name's length is reported in bytes, so the expectation depends on the driver
        // manager's encoding: the 4 characters of NAME take 8 bytes with two-byte code units and
        // 16 with four-byte ones.
        size_t const unit = Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
        EXPECT_EQ(static_cast<SQLSMALLINT>(4 * unit), length);
        EXPECT_EQ("NAME", Narrow(name, 4));
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_CONCISE_TYPE, nullptr, 0, &length, &numeric));
        EXPECT_EQ(SQL_VARCHAR, numeric);
        EXPECT_EQ(8, length);
        // The column count describes the result as a whole, so it is the same whichever column
        // number is passed; this result has one column.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ(1, numeric);
        // No numeric pointer: nothing written, no error.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, nullptr));

        // Both this identifier and the allocation type below are real descriptor fields that are
        // not column attributes. They share the state HY091 but carry different messages, so the
        // two refusals are checked separately.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_DATA_PTR, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ(std::vector<std::string>{"HY091 InvalidDescFieldIdent"}, Diagnostics());
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_ALLOC_TYPE, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ(std::vector<std::string>{"HY091 InvalidColAttrFieldIdent"}, Diagnostics());
        // The field identifier is valid here, so the refusal concerns the column number alone: 5
        // lies beyond the single column of the result.
        EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(5, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &numeric));
        EXPECT_EQ(std::vector<std::string>{"07009 InvalidDescIndex"}, Diagnostics());
    }

    // The data store counts rows in an unsigned 64-bit number while SQLRowCount returns a signed
    // SQLLEN. The cases sit on both sides of that border and add the special unknown value.
    TEST_F(StatementStatesTest, RowCounts)
    {
        struct Case
        {
            uint64_t dataStoreCount;
            SQLLEN expected;
            SQLRETURN code;
            std::vector<std::string> diagnostics;
        };
        // 9223372036854775807 is the largest signed 64-bit value and passes unchanged. One more no
        // longer fits, so the result is -1 with a truncation warning. An unknown count also gives
        // -1, but without a warning, as nothing was lost; only the return code and diagnostics
        // tell the two apart.
        std::vector<Case> const cases = {
            {7, 7, SQL_SUCCESS, {}},
            {9223372036854775807ull, 9223372036854775807ll, SQL_SUCCESS, {}},
            {9223372036854775808ull, -1, SQL_SUCCESS_WITH_INFO, {"01000 SQLRowcountTruncation"}},
            {Kadro::DAZ::ROW_COUNT_UNKNOWN, -1, SQL_SUCCESS, {}},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.dataStoreCount);
            KadroFake::FakeResult result = TwoNames();
            result.rowCount = c.dataStoreCount;
            // The scripted result must be in place before Tables is called, since that call is
            // what fetches it and opens the cursor whose row count is read.
            KadroFake::Script().catalog[Kadro::DAZ::DAZ_TABLES_METADATA] = result;
            ASSERT_EQ(SQL_SUCCESS, Tables(nullptr, nullptr, nullptr, nullptr));
            SQLLEN count = 0;
            EXPECT_EQ(c.code, m_statement->SQLRowCount(&count));
            EXPECT_EQ(c.expected, count);
            EXPECT_EQ(c.diagnostics, Diagnostics());
            // A null output pointer is accepted and must not turn the call into an error.
            EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(nullptr));
            // The cursor is closed so that the next case can run its catalog call on the same
            // statement.
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        }
    }

    // SQLDescribeCol reads each answer from the column: its concise type, size, decimal digits and
    // nullability; an unnamed column has an empty name.
    TEST_F(StatementStatesTest, DescribingAColumnGivesItsTypeSizeDigitsAndNullability)
    {
        auto column = [](char const* in_name, int16_t in_type, uint64_t in_size, int16_t in_nullable)
        {
            KadroFake::FakeColumn c;
            c.name = in_name;
            c.sqlType = in_type;
            c.columnSize = in_size;
            c.nullable = in_nullable;
            return c;
        };
        struct Case
        {
            KadroFake::FakeColumn column;
            SQLSMALLINT type;
            SQLULEN size;
            SQLSMALLINT digits;
        };
        // For the character types the size is the one scripted on the column. The other types are
        // scripted with size 0 and still report 10, 53 and 19, so their size follows from the type
        // and not from the column's own figure.
        std::vector<Case> const cases = {
            {column("V", SQL_VARCHAR, 20, SQL_NULLABLE), SQL_VARCHAR, 20, 0},
            {column("W", SQL_WVARCHAR, 30, SQL_NO_NULLS), SQL_WVARCHAR, 30, 0},
            {column("I", SQL_INTEGER, 0, SQL_NULLABLE_UNKNOWN), SQL_INTEGER, 10, 0},
            // A double's size is its binary precision: the 53 bits of an IEEE 754 significand.
            {column("D", SQL_DOUBLE, 0, SQL_NULLABLE), SQL_DOUBLE, 53, 0},
            {column("", SQL_BIGINT, 0, SQL_NO_NULLS), SQL_BIGINT, 19, 0},
        };
        std::vector<KadroFake::FakeColumn> columns;
        std::vector<std::optional<std::string>> cells;
        for (Case const& c : cases)
        {
            columns.push_back(c.column);
            // The single row needs one cell for each column. Null cells are enough because the
            // test looks at the columns' description and never fetches data.
            cells.push_back(std::nullopt);
        }
        KadroFake::Script().queries["SELECT all"] = Query({KadroFake::FakeResult::Rows(columns, {cells})});
        ASSERT_EQ(SQL_SUCCESS, ExecDirect("SELECT all")) << ::testing::PrintToString(Diagnostics());
        for (size_t i = 0; i < cases.size(); ++i)
        {
            Case const& c = cases[i];
            SCOPED_TRACE(c.column.name + " " + std::to_string(c.column.sqlType));
            // Filling the buffer with 0xff ensures that a zero found after the name was written by
            // the driver and was not there before.
            std::vector<unsigned char> name(64, 0xff);
            SQLSMALLINT nameLength = -1;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = -1;
            SQLSMALLINT nullable = -1;
            // Columns were added in the order of the cases and ODBC numbers them from 1, so case i
            // is column i + 1.
            SQLUSMALLINT const number = static_cast<SQLUSMALLINT>(i + 1);
            // The buffer length of this function is counted in characters, whereas
            // SQLColAttributeW takes bytes.
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLDescribeColW(number, name.data(), 32, &nameLength, &type, &size,
                                                                &digits, &nullable))
                << ::testing::PrintToString(Diagnostics());
            EXPECT_EQ(static_cast<SQLSMALLINT>(c.column.name.size()), nameLength);
            EXPECT_EQ(c.column.name, Narrow(name, static_cast<size_t>(nameLength)));
            // The terminator follows the last character, so its byte offset is the name length
            // times the code unit size: with two-byte units, V puts it at byte 2. For the unnamed
            // column it is at byte 0, so even an empty name has to be terminated.
            EXPECT_EQ(0, name[static_cast<size_t>(nameLength) * Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(
                                                                    kadro_wstring::s_driverManagerEncoding)]);
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(c.size, size);
            EXPECT_EQ(c.digits, digits);
            EXPECT_EQ(c.column.nullable, nullable);
            // Every output is optional.
            EXPECT_EQ(SQL_SUCCESS,
                      m_statement->SQLDescribeColW(number, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
        }
    }
}
