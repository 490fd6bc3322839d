/*
 * Feeds rows of parameters to the executor and keeps what it reports back, using public fields
 * that a test sets or reads directly. The executor moves through the sets with Next, takes the
 * sources of the current row, and gets bytes or a SQL value from each. Results go the other way:
 * statuses land in an array that starts as unused, and described parameters collect in the manager
 * by number. The fakes own the sources and hand out raw pointers, so they must outlive their use.
 */
#ifndef KADRO_TESTS_RUVADIRERIDIZE_FAKEPARAMETERS_H
#define KADRO_TESTS_RUVADIRERIDIZE_FAKEPARAMETERS_H

// Small stand-ins for the ODBC layer's side of parameters: a parameter source over bytes or a SQL
// value, parameter sets walked by an iterator, a status array and a parameter manager that
// records what the executor describes.

#include "DAZ/IParameterManager.h"
#include "DAZ/IParameterSet.h"
#include "DAZ/IParameterSetStatusSet.h"
#include "DAZ/IParameterSource.h"
#include "Support/TypedDataWrapper/SqlData.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DriverTest
{
    // Setters with a matching field store their value; those without one, such as SetNullable or
    // SetUnsigned, drop it, and the getter goes on returning its constant.
    class FakeParameterSource : public Kadro::DAZ::IParameterSource
    {
    public:
        FakeParameterSource(int16_t in_sqlType, uint16_t in_number) : m_sqlType(in_sqlType), m_number(in_number) {}

        /// Bytes handed out by GetInputData (character, bit and binary values).
        static std::unique_ptr<FakeParameterSource> Bytes(int16_t in_sqlType, uint16_t in_number, std::string in_bytes)
        {
            auto source = std::make_unique<FakeParameterSource>(in_sqlType, in_number);
            // The source keeps its own string, so the pointer GetInputData returns stays good as
            // long as the source lives and m_bytes is not changed.
            source->m_bytes = std::move(in_bytes);
            return source;
        }

        /// A SQL value handed out by GetInputSqlData (numbers, dates, times); not owned.
        static std::unique_ptr<FakeParameterSource> Value(int16_t in_sqlType, uint16_t in_number,
                                                          Kadro::Support::SqlData* in_value)
        {
            auto source = std::make_unique<FakeParameterSource>(in_sqlType, in_number);
            // Only the pointer is kept, so the caller's value must live at least as long as the
            // source.
            source->m_value = in_value;
            return source;
        }

        int32_t GetIntervalPrecision() const override { return 0; }
        uint32_t GetLength() const override { return m_length; }
        Kadro::Support::kadro_wstring GetName() const override { return Kadro::Support::kadro_wstring(); }
        int32_t GetNumPrecRadix() const override { return 10; }
        Kadro::DAZ::DAZParameterType GetParameterType() const override { return m_parameterType; }
        int16_t GetPrecision() const override { return m_precision; }
        int16_t GetScale() const override { return m_scale; }
        Kadro::Support::EncodingType GetEncoding() const override { return m_encoding; }
        int16_t GetSqlType() const override { return m_sqlType; }
        Kadro::DAZ::DAZNullable IsNullable() const override { return Kadro::DAZ::DAZ_NULLABLE_UNKNOWN; }
        bool IsUnsigned() const override { return false; }
        uint16_t GetParameterNumber() const override { return m_number; }
        bool IsCaseSensitive() const override { return false; }
        bool IsUnnamed() const override { return true; }
        Kadro::Support::SqlTypeMetadata* GetMetadata() const override { return nullptr; }

        void SetCaseSensitive(bool) override {}
        void SetIntervalPrecision(int32_t) override {}
        void SetLength(uint32_t in_length) override { m_length = in_length; }
        void SetName(Kadro::Support::kadro_wstring const&) override {}
        void SetParameterType(Kadro::DAZ::DAZParameterType in_type) override { m_parameterType = in_type; }
        void SetPrecision(int16_t in_precision) override { m_precision = in_precision; }
        void SetScale(int16_t in_scale) override { m_scale = in_scale; }
        void SetEncoding(Kadro::Support::EncodingType in_encoding) override { m_encoding = in_encoding; }
        void SetNullable(Kadro::DAZ::DAZNullable) override {}
        void SetSQLType(int16_t in_sqlType) override { m_sqlType = in_sqlType; }
        void SetUnnamed(bool) override {}

        uint32_t GetOctetLength() const override { return 0; }
        // Reads the same field as GetSqlType, so a call to SetSQLType changes both answers
        // together.
        int16_t GetDataSourceType() const override { return m_sqlType; }
        bool HasBindingChanged() const override { return false; }
        void SetUnsigned(bool) override {}

        Kadro::Support::SqlData* GetSqlDataForOutput() override { return m_output; }
        bool IsPushedValue() const override { return m_pushed; }
        bool IsNull() const override { return m_null; }
        bool IsInputDefaultValue() const override { return m_default; }
        void const* GetInputData(uint32_t& out_length) override
        {
            // For a null value out_length is left as the caller had it, so the length means
            // nothing unless the returned pointer is checked first.
            if (m_null)
            {
                return nullptr;
            }
            // The length comes from the string's size and not from a terminator, so zero bytes
            // inside binary data count. An empty string gives length 0 with a non-null pointer,
            // which keeps it apart from a null value.
            out_length = static_cast<uint32_t>(m_bytes.size());
            return m_bytes.data();
        }
        // Does not look at m_null: a source made by Value still returns its pointer after m_null
        // is set, and one made by Bytes returns a null pointer.
        Kadro::Support::SqlData* GetInputSqlData() override { return m_value; }
        Kadro::Support::AttributeData* GetCustomField(int16_t) const override { return nullptr; }
        void SetCustomField(int16_t, Kadro::Support::AutoPtr<Kadro::Support::AttributeData>) override {}

        int16_t m_sqlType;
        uint16_t m_number;
        std::string m_bytes;
        // Neither this pointer nor m_output is owned or deleted here.
        Kadro::Support::SqlData* m_value = nullptr;
        Kadro::Support::SqlData* m_output = nullptr;
        bool m_null = false;
        bool m_default = false;
        bool m_pushed = false;
        Kadro::Support::EncodingType m_encoding = Kadro::Support::ENC_UTF_8;
        uint32_t m_length = 0;
        int16_t m_precision = -1;
        int16_t m_scale = -1;
        Kadro::DAZ::DAZParameterType m_parameterType = Kadro::DAZ::DAZ_PARAM_INPUT;
    };

    /// The sets of one execution: each set a row of sources, walked in order. A set's number is
    /// its entry in m_numbers when given (sets the application told to skip leave gaps), else its
    /// place from 1.
    class FakeParameterSets : public Kadro::DAZ::IParameterSetIter, public Kadro::DAZ::IParameterSet
    {
    public:
        // The walk starts before the first set. With two sets the calls move m_current to 1, 2 and
        // 3 and return true, true and false. The size is cast to a signed type so that both sides
        // of the comparison are signed.
        bool Next() override { return ++m_current <= static_cast<int64_t>(m_sets.size()); }
        // The iterator is its own set, so a pointer kept from an earlier step shows the new row
        // after the next call to Next.
        Kadro::DAZ::IParameterSet* GetParameterSet() override { return this; }
        uint64_t GetParameterSetIndex() override
        {
            // Needs a current set, and m_numbers, when given, needs an entry for each set. With
            // m_numbers holding 1 and 3, the second set reports 3 although it is at place 2.
            return m_numbers.empty() ? static_cast<uint64_t>(m_current) : m_numbers[m_current - 1];
        }
        // Counts the rows held, not the highest number: sets numbered 1 and 3 give 2.
        uint64_t GetParameterSetCount() override { return m_sets.size(); }
        bool IsEmpty() override { return m_sets.empty(); }

        void GetParamSources(std::vector<Kadro::DAZ::IParameterSource*>& out_sources) override
        {
            // Cleared first, so nothing of the previous row remains; before the first Next and
            // after the last set the caller gets an empty list.
            out_sources.clear();
            if ((m_current >= 1) && (m_current <= static_cast<int64_t>(m_sets.size())))
            {
                for (auto const& source : m_sets[m_current - 1])
                {
                    out_sources.push_back(source.get());
                }
            }
        }
        uint16_t GetTotalNumParams() override
        {
            // The first row speaks for all sets, so the rows of one execution should have the same
            // width.
            return m_sets.empty() ? 0 : static_cast<uint16_t>(m_sets.front().size());
        }

        std::vector<std::vector<std::unique_ptr<FakeParameterSource>>> m_sets;
        std::vector<uint64_t> m_numbers;
        int64_t m_current = 0;
    };

    class FakeStatuses : public Kadro::DAZ::IParameterSetStatusSet
    {
    public:
        // Starting as unused lets a test see which sets the executor never reported on.
        explicit FakeStatuses(uint64_t in_count) : m_statuses(in_count, Kadro::DAZ::DAZ_PARAMSET_UNUSED) {}

        // Numbers count from 1. Number 0 wraps to the largest unsigned value, so at() throws for
        // it just as for a number past the end.
        Kadro::DAZ::DAZParamSetStatus GetStatus(uint64_t in_index) override { return m_statuses.at(in_index - 1); }
        void SetStatus(uint64_t in_index, Kadro::DAZ::DAZParamSetStatus in_status) override
        {
            m_statuses.at(in_index - 1) = in_status;
        }
        uint64_t GetStatusSetCount() const override { return m_statuses.size(); }
        bool IsEmpty() override { return m_statuses.empty(); }

        std::vector<Kadro::DAZ::DAZParamSetStatus> m_statuses;
    };

    class FakeParameterManager : public Kadro::DAZ::IParameterManager
    {
    public:
        Kadro::DAZ::IParameterSource* RegisterParameter(unsigned short in_number) override
        {
            // A reference into the map, so that the assignment below fills the slot. Registering
            // the same number again returns the same object with everything already set on it.
            auto& parameter = m_parameters[in_number];
            if (!parameter)
            {
                // The SQL type stays 0 until SetSQLType is called on the source.
                parameter = std::make_unique<FakeParameterSource>(0, in_number);
            }
            return parameter.get();
        }

        std::map<unsigned short, std::unique_ptr<FakeParameterSource>> m_parameters;
    };
}

#endif
