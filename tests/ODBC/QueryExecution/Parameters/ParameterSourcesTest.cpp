// The parameter sources over IPD records: description while the data store populates the IPD,
// the refusals of each phase, the binding-changed hand-over, and the value reads.

#include "ParametersTestSupport.h"

#include "DAZ/CallbackException.h"
#include "Descriptor/DescriptorRecord.h"
#include "QueryExecution/Parameters/ExecuteParamSource.h"
#include "QueryExecution/Parameters/PushParamSource.h"
#include "Support/EncodingInfo.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace ParametersTest
{
    using Kadro::DAZ::IParameterSource;
    using Kadro::ODBC::ExecuteParamSource;
    using Kadro::ODBC::ImplParamDescriptorRecord;
    using Kadro::ODBC::PushParamSource;

    // Checks the parameter sources in three settings: handed out while the IPD runs its populate
    // and update passes, made for an execution as input or output side, and made for a pushed
    // piece. The tests bind or register parameters, obtain a source, then compare its values or
    // the refusal text built by Outcome. The binding-changed flag lives on the IPD record and is
    // shared by the sources made from it, so the order in which they are made matters to the
    // checks on it.
    class ParameterSourcesTest : public StatementTest
    {
    protected:
        // The record must already exist, because the pointer from GetRecordIfAny is used at once;
        // tests assert or bind the record first.
        int16_t Field16(uint16_t in_record, int16_t in_field)
        {
            int16_t value = 0;
            Ipd().GetRecordIfAny(in_record)->GetField(nullptr, in_field, &value, sizeof(value), nullptr, false);
            return value;
        }

        // GoogleTest builds a new fixture for each test, so callbacks do not carry over. They
        // capture the test's locals by reference and must run before its body ends.
        DescribingExecutor m_executor;
    };

    TEST_F(ParameterSourcesTest, TheDataStoreDescribesParametersWhilePopulating)
    {
        uint8_t const unit =
            Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(Kadro::Support::kadro_wstring::s_driverManagerEncoding);
        // Only stored here; the expectations inside take effect when PopulateParameters runs it
        // further down.
        m_executor.populate = [&](Kadro::DAZ::IParameterManager* in_manager)
        {
            // Registers number 2 without a number 1, leaving a gap that the update pass checks
            // later.
            IParameterSource* source = in_manager->RegisterParameter(2);
            source->SetSQLType(SQL_WVARCHAR);
            source->SetEncoding(Kadro::Support::kadro_wstring::s_driverManagerEncoding);
            source->SetLength(10);
            source->SetParameterType(Kadro::DAZ::DAZ_PARAM_RETURN_VALUE);
            // 7 is cast in as an odd nullability and is expected to read back as unknown, both
            // here and in the record's field.
            source->SetNullable(static_cast<Kadro::DAZ::DAZNullable>(7));
            source->SetName(Kadro::Support::kadro_wstring("total"));
            source->SetCaseSensitive(true);
            EXPECT_EQ(Kadro::DAZ::DAZ_PARAM_OUTPUT, source->GetParameterType());
            EXPECT_EQ(Kadro::DAZ::DAZ_NULLABLE_UNKNOWN, source->IsNullable());
            EXPECT_TRUE(source->IsCaseSensitive());
            EXPECT_EQ(10u, source->GetLength());
            // The source counts two bytes per character whatever the driver manager's unit is,
            // while the metadata uses that unit. With a 4-byte unit the two would give 20 and 40.
            EXPECT_EQ(20u, source->GetOctetLength());
            EXPECT_EQ(10u * unit, source->GetMetadata()->GetOctetLength());
            EXPECT_EQ(2, source->GetParameterNumber());
            // The refused type must leave the earlier one in place; the SQL_DESC_PARAMETER_TYPE
            // check after the pass relies on that.
            EXPECT_EQ("HY000 InvalidParameterType -1 -1",
                      Outcome([&] { source->SetParameterType(static_cast<Kadro::DAZ::DAZParameterType>(3)); }));
            // No value while describing.
            uint32_t length = 0;
            EXPECT_EQ("HY000 CannotQueryParmSrcDuringPopulate -1 -1", Outcome([&] { source->IsNull(); }));
            EXPECT_EQ("HY000 CannotQueryParmSrcDuringPopulate -1 -1", Outcome([&] { source->GetInputData(length); }));
            EXPECT_EQ("HY000 CannotQueryParmSrcDuringPopulate -1 -1", Outcome([&] { source->GetSqlDataForOutput(); }));
            EXPECT_EQ("HY000 PushValueStatusUnknown -1 -1", Outcome([&] { source->IsPushedValue(); }));
            EXPECT_EQ("HY000 InvalidParamRegistIndex -1 -1", Outcome([&] { in_manager->RegisterParameter(0); }));
        };
        // Emptied first, so that a record 2 found afterwards can only come from this pass.
        Ipd().DropRecords();
        Ipd().PopulateParameters(&m_executor);

        ASSERT_NE(nullptr, Ipd().GetRecordIfAny(2));
        EXPECT_EQ(SQL_PARAM_OUTPUT, Field16(2, SQL_DESC_PARAMETER_TYPE));
        EXPECT_EQ(SQL_NULLABLE_UNKNOWN, Field16(2, SQL_DESC_NULLABLE));
        EXPECT_EQ(SQL_WVARCHAR, Field16(2, SQL_DESC_CONCISE_TYPE));
        EXPECT_EQ("total", Ipd().GetRecordIfAny(2)->GetName().GetAsAnsiString(Kadro::Support::ENC_UTF_8));

        // Outside the pass registrations are refused; a revision finds existing records only.
        EXPECT_EQ("HY000 ParamRegistNotPermit -1 -1", Outcome([&] { Ipd().RegisterParameter(1); }));
        // A failed ASSERT inside the callback leaves only the callback, so this flag proves that
        // it ran to its end.
        bool revised = false;
        m_executor.update = [&](Kadro::DAZ::IParameterModifier& in_modifier)
        {
            EXPECT_EQ(nullptr, in_modifier.GetParameter(1));
            EXPECT_EQ(nullptr, in_modifier.GetParameter(3));
            IParameterSource* source = in_modifier.GetParameter(2);
            ASSERT_NE(nullptr, source);
            source->SetPrecision(7);
            revised = true;
        };
        Ipd().UpdateParameters(&m_executor);
        EXPECT_TRUE(revised);
        EXPECT_EQ(7, Ipd().GetRecordIfAny(2)->GetMetadata()->GetPrecision());
    }

    TEST_F(ParameterSourcesTest, ARebindAfterTheDataStoreRevisedTheRecordWritesItAgain)
    {
        char buffer[16] = {};
        // Repeats identical arguments, buffer included, so only a revision made in between can
        // give a reason to write the record again.
        auto bind = [&]
        {
            return m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, buffer,
                                                 sizeof(buffer), nullptr);
        };
        ASSERT_EQ(SQL_SUCCESS, bind());
        ASSERT_EQ(SQL_SUCCESS, bind());
        m_executor.update = [&](Kadro::DAZ::IParameterModifier& in_modifier)
        {
            IParameterSource* source = in_modifier.GetParameter(1);
            ASSERT_NE(nullptr, source);
            source->SetPrecision(7);
            source->SetScale(0);
        };
        Ipd().UpdateParameters(&m_executor);
        // Confirms that the revision reached the record; otherwise finding 10 after the rebind
        // would prove nothing.
        ASSERT_EQ(7, Field16(1, SQL_DESC_PRECISION));
        // The same shape as before: the record is written again, not taken as still bound.
        ASSERT_EQ(SQL_SUCCESS, bind());
        // 10 and 2 are the column size and decimal digits of the call. A record taken as still
        // bound would show 7 and 0.
        EXPECT_EQ(10, Field16(1, SQL_DESC_PRECISION));
        EXPECT_EQ(2, Field16(1, SQL_DESC_SCALE));
    }

    TEST_F(ParameterSourcesTest, LengthsThatDoNotFitRaiseTheNumberCastError)
    {
        Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, nullptr, 0, nullptr);
        std::unique_ptr<ExecuteParamSource> source(Ipd().MakeNewExecuteParamSource(1, true));
        Kadro::Support::SqlTypeMetadata* metadata = source->GetMetadata();
        // 2^32 is one more than an unsigned 32-bit length can hold. It is set on the metadata
        // directly because the source refuses SetLength during execution.
        metadata->SetLengthOrIntervalPrecision(uint64_t(1) << 32);
        EXPECT_NE("ok", Outcome([&] { source->GetLength(); }));
        EXPECT_NE("ok", Outcome([&] { source->GetOctetLength(); }));
        // 2^31 still fits an unsigned 32-bit length but is one past the largest signed 32-bit
        // value, so the same stored number is readable as a length and refused as an interval
        // precision.
        metadata->SetLengthOrIntervalPrecision(uint64_t(1) << 31);
        EXPECT_EQ(uint32_t(1) << 31, source->GetLength());
        EXPECT_NE("ok", Outcome([&] { source->GetIntervalPrecision(); }));
        metadata->SetLengthOrIntervalPrecision(12);
        EXPECT_EQ(12, source->GetIntervalPrecision());
        EXPECT_EQ(12u, source->GetOctetLength());

        // A wide length whose octet count passes 32 bits is refused rather than wrapped.
        Bind(2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, nullptr, 0, nullptr);
        std::unique_ptr<ExecuteParamSource> wide(Ipd().MakeNewExecuteParamSource(2, true));
        EXPECT_EQ(20u, wide->GetOctetLength());
        // 2^31 characters of two bytes make 2^32 octets, which would wrap to 0 in 32 bits. The
        // character length itself still fits.
        wide->GetMetadata()->SetLengthOrIntervalPrecision(uint64_t(1) << 31);
        EXPECT_EQ(uint32_t(1) << 31, wide->GetLength());
        EXPECT_NE("ok", Outcome([&] { wide->GetOctetLength(); }));
    }

    TEST_F(ParameterSourcesTest, BothSidesOfAnInputOutputParameterSeeTheBindingChange)
    {
        SQLINTEGER value = 0;
        SQLLEN indicator = 0;
        Bind(1, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 0, &indicator);
        ImplParamDescriptorRecord* record = Ipd().GetRecordIfAny(1);
        ASSERT_TRUE(record->HasBindingChanged());

        // For an input/output parameter, making the input side leaves the record's flag set, so
        // that the output side can still see the change.
        std::unique_ptr<ExecuteParamSource> input(Ipd().MakeNewExecuteParamSource(1, true));
        EXPECT_TRUE(record->HasBindingChanged());
        // Making the output side clears the record's flag. Each source keeps what it saw when it
        // was made, so both still report the change afterwards.
        std::unique_ptr<ExecuteParamSource> output(new ExecuteParamSource(record, false, true));
        EXPECT_FALSE(record->HasBindingChanged());
        EXPECT_TRUE(input->HasBindingChanged());
        EXPECT_TRUE(output->HasBindingChanged());
        // The output side works on its own copy.
        EXPECT_NE(record, output->GetIpdRecord());
        EXPECT_EQ(record, input->GetIpdRecord());

        EXPECT_EQ("HY000 WriteToInputParam -1 -1", Outcome([&] { input->GetSqlDataForOutput(); }));
        // Marking the default changes which refusal is raised: the default is reported ahead of
        // the parameter being input only.
        input->SetInputDefault(true);
        EXPECT_EQ("HY000 WriteToDefaultParam -1 -1", Outcome([&] { input->GetSqlDataForOutput(); }));
        // Has to be checked before the next line, since asking for the output data is what sets
        // this mark.
        EXPECT_FALSE(output->WasSqlDataForOutputRequested());
        EXPECT_EQ(output->GetSqlData(), output->GetSqlDataForOutput());
        EXPECT_TRUE(output->WasSqlDataForOutputRequested());
        uint32_t length = 0;
        EXPECT_EQ("HY000 CannotReadFromOutputParam -1 -1", Outcome([&] { output->GetInputData(length); }));

        // Made again, neither side sees a change any more.
        std::unique_ptr<ExecuteParamSource> again(Ipd().MakeNewExecuteParamSource(1, true));
        EXPECT_FALSE(again->HasBindingChanged());
    }

    TEST_F(ParameterSourcesTest, InputValueReads)
    {
        SQLINTEGER value = 0;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 0, nullptr);
        std::unique_ptr<ExecuteParamSource> source(Ipd().MakeNewExecuteParamSource(1, true));
        // Made NULL.
        EXPECT_TRUE(source->IsNull());
        // A marker value: reading a NULL returns no data and must leave the length argument
        // untouched.
        uint32_t length = 12345;
        EXPECT_EQ(nullptr, source->GetInputData(length));
        EXPECT_EQ(12345u, length);

        // Takes the source out of its initial NULL state; the value is then written straight into
        // its buffer, and the read below returns it.
        source->ResetForInput();
        int32_t const stored = 77;
        std::memcpy(source->GetSqlData()->GetBuffer(), &stored, sizeof(stored));
        void const* data = source->GetInputData(length);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(4u, length);
        int32_t read = 0;
        std::memcpy(&read, data, sizeof(read));
        EXPECT_EQ(77, read);

        // Once marked as pushed, the value that was just readable is refused through both read
        // calls.
        source->SetPushed(true);
        EXPECT_EQ("HY000 CannotReadFromPushedParam -1 -1", Outcome([&] { source->GetInputData(length); }));
        EXPECT_EQ("HY000 CannotReadFromPushedParam -1 -1", Outcome([&] { source->GetInputSqlData(); }));

        // Nothing of the description changes during execution.
        EXPECT_EQ("HY000 CannotSetParmSrcAttrDuringPushData -1 -1", Outcome([&] { source->SetLength(3); }));
        EXPECT_EQ("HY000 CannotSetParmSrcAttrDuringPushData -1 -1", Outcome([&] { source->SetSQLType(SQL_CHAR); }));
        EXPECT_EQ(
            "HY000 CannotSetParmSrcAttrDuringExecution -1 -1",
            Outcome([&] { source->SetCustomField(16386, Kadro::Support::AutoPtr<Kadro::Support::AttributeData>()); }));
        // The refused SetSQLType must not have reached the record.
        EXPECT_EQ(SQL_INTEGER, Field16(1, SQL_DESC_CONCISE_TYPE));
    }

    TEST_F(ParameterSourcesTest, APushedPieceTellsItsDefault)
    {
        SQLINTEGER value = 0;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 0, nullptr);
        PushParamSource source(Ipd().GetRecordIfAny(1));
        // Making a push source clears the record's flag by itself, unlike the input side of an
        // input/output parameter.
        EXPECT_FALSE(Ipd().GetRecordIfAny(1)->HasBindingChanged());
        EXPECT_EQ("HY000 PushValueStatusUnknown -1 -1", Outcome([&] { source.IsPushedValue(); }));
        EXPECT_EQ("HY000 CannotSetParmSrcAttrDuringPushData -1 -1", Outcome([&] { source.GetSqlDataForOutput(); }));
        EXPECT_EQ(source.GetSqlData(), source.GetInputSqlData());
        // Set after the plain value access above, because from here on GetInputData is refused for
        // the default.
        source.SetInputDefault(true);
        EXPECT_TRUE(source.IsInputDefaultValue());
        uint32_t length = 0;
        EXPECT_EQ("HY000 CannotReadFromDefaultParam -1 -1", Outcome([&] { source.GetInputData(length); }));
    }
}
