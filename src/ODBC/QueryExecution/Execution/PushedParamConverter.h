#ifndef KADRO_ODBC_QUERYEXECUTION_EXECUTION_PUSHEDPARAMCONVERTER_H
#define KADRO_ODBC_QUERYEXECUTION_EXECUTION_PUSHEDPARAMCONVERTER_H

#include "QueryExecution/Parameters/ParamValueConverter.h"

#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IQueryExecutor;
    }

    namespace Support
    {
        class IWStreamConverter;
        class SqlCData;
        class SqlCDataPool;
        class SqlData;
        class TypeConversionInfo;
    }

    namespace ODBC
    {
        class AppDescriptorRecord;
        class ParameterSets;
        class PushParamSource;
        class Statement;

        /// One parameter value of an execution.
        struct PushedParamCoord
        {
            /// The data store's numbering, from 1 (rows marked SQL_PARAM_IGNORE are skipped).
            uint64_t ParameterSet = 0;
            /// From 1.
            uint16_t ParameterNumber = 0;
        };

        /// Turns the SQLPutData pieces of one data-at-execution value after another into SQL values
        /// and hands them to a conversion target. Pieces are never assembled: each is converted and
        /// delivered in chunks of at most the driver's push chunk size, through the push source's one
        /// value buffer. One converter per execution.
        class PushedParamConverter
        {
        public:
            /// The receiver of converted values.
            class ConversionTarget
            {
            public:
                virtual ~ConversionTarget() {}

                /// Null is the default value (SQL_DEFAULT_PARAM).
                virtual void Process(Support::SqlData* in_value) = 0;
            };

            enum State
            {
                /// Set up, no data yet.
                STATE_READY,
                /// At least one non-NULL piece arrived.
                STATE_RECEIVING,
                /// NULL, the default value or a whole value arrived.
                STATE_CLOSED
            };

            /// The conversion kinds; at most one is active.
            enum KindId
            {
                KIND_NONE,
                KIND_STREAMING_COPIER,
                KIND_STRING_TO_BINARY,
                KIND_STREAMING_STRING,
                KIND_WHOLE_VALUE,
                KIND_BOUNDED_WHOLE_VALUE
            };

            class Kind;

            PushedParamConverter(Statement& in_statement, DAZ::IQueryExecutor& in_executor);
            ~PushedParamConverter();

            PushedParamConverter(PushedParamConverter const&) = delete;
            PushedParamConverter& operator=(PushedParamConverter const&) = delete;

            /// Sizes the per-parameter slots and resets the value converter.
            void SetNumParams(uint16_t in_numParams);

            /// Sets the converter up for the value at the coordinate; with in_discard the pieces are
            /// consumed but not delivered.
            void OnNewPushedParam(PushedParamCoord const& in_coord, ParameterSets const& in_sets, bool in_discard);

            /// The current value ended (SQLParamData moves on): what a stream converter still holds is
            /// delivered to the target.
            void CompleteValue(ConversionTarget& io_target);

            /// One SQLPutData piece: the data and its length or indicator.
            void PutData(void* in_data, int64_t in_lengthOrIndicator, ConversionTarget& io_target);

            bool IsActive() const;
            State GetState() const { return m_state; }
            /// In the receiving and closed states.
            bool HasReceivedData() const { return IsActive() && (STATE_READY != m_state); }
            KindId GetActiveKind() const;
            /// How many deliveries the current value has had.
            uint64_t GetDeliveryCount() const { return m_deliveries; }
            uint64_t GetParameterSet() const { return m_context.parameterSet; }
            uint16_t GetParameterNumber() const { return m_context.parameterNumber; }
            PushParamSource* GetPushSource() const { return m_context.source; }

            ParamValueConverter& GetParamValueConverter() { return m_valueConverter; }

            /// The largest number of bytes the value of the push source may take.
            static uint64_t GetMaxBytesAfterConversionForPushedParam(PushParamSource& in_source);

        private:
            struct Context
            {
                PushParamSource* source = nullptr;
                uint64_t parameterSet = 0;
                uint16_t parameterNumber = 0;
                bool discard = false;
            };

            friend class Kind;

            void Deactivate();
            /// Positions the APD record on the coordinate's application row.
            AppDescriptorRecord* PositionRecord(PushedParamCoord const& in_coord, ParameterSets const& in_sets);
            Support::SqlCData* CreateOrReuseCData(uint16_t in_parameter);
            PushParamSource* GetOrMakePushSource(uint16_t in_parameter);
            Support::IWStreamConverter* GetStreamConverter(Support::EncodingType in_source,
                                                           Support::EncodingType in_target);

            Statement& m_statement;
            Support::SqlCDataPool* m_cDataPool;
            Support::TypeConversionInfo* m_typeInfo;
            [[maybe_unused]] DAZ::IQueryExecutor& m_executor;
            std::map<std::pair<Support::EncodingType, Support::EncodingType>,
                     std::unique_ptr<Support::IWStreamConverter>>
                m_streamConverters;
            std::vector<Support::AutoPtr<Support::SqlCData>> m_cData;
            ParamValueConverter m_valueConverter;
            std::vector<std::unique_ptr<PushParamSource>> m_pushSources;
            Context m_context;
            std::unique_ptr<Kind> m_kind;
            State m_state;
            uint64_t m_deliveries;
            bool m_valueCompleted;
        };
    }
}

#endif
