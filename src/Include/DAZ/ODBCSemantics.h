#ifndef KADRO_DAZ_ODBCSEMANTICS_H
#define KADRO_DAZ_ODBCSEMANTICS_H

#include "DAZ/DAZSemanticsTypes.h"
#include "Support/ConnectionSettingParser.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlCData;
        class SqlCTypeMetadata;
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        class IConnection;
        class IQueryExecutor;
        class IStatement;

        /// Hooks through which a driver adjusts the ODBC layer at a few fixed points. The ODBC
        /// layer gets one object from the driver at start-up and keeps it for the life of the
        /// process, calling it from any thread: implementations keep no per-call state. The base
        /// answers every hook as a plain ODBC driver needs; pre-hooks may change the application's
        /// arguments before the ODBC layer uses them, post-hooks see the final values.
        class ODBCSemantics
        {
        public:
            virtual ~ODBCSemantics();

            virtual void NotifyConnectionMethod(IConnection& in_connection, ConnectionMethod in_method) const;

            virtual void OnSqlDescribeParamReturnsZeroSize(IStatement& in_statement) const;

            /// 0: no row limit.
            virtual uint64_t GetRowLimit(IStatement& in_statement) const;

            virtual void GetSensitiveKeyValue(IConnection& in_connection, Support::kadro_wstring const& in_key,
                                              Support::kadro_wstring& io_value,
                                              Support::ConnSettingMap const& in_settings);

            /// Must be overridden together with GetRowLimit; the base stops the process.
            virtual void OnRowLimitReached(IStatement& in_statement) const;

            /// False: nothing handled.
            virtual bool HandleParameterSetStatuses(IQueryExecutor& in_executor, uint16_t* io_statuses,
                                                    uint16_t* io_operations, uint64_t in_count);

            /// Runs at every SQLBindParameter, also one that finds the IPD record with the shape it
            /// binds; the base writes nothing. Such a bind leaves the IPD's generation as it was, so
            /// an override must not write the metadata then: the next execution would not see it.
            virtual void SqlBindParameterPostHook(IStatement& in_statement, uint16_t in_parameter,
                                                  DAZParameterType in_ioType, int16_t in_cType, int16_t in_sqlType,
                                                  uint64_t in_columnSize, int16_t in_decimalDigits, bool in_isValueNull,
                                                  int64_t in_bufferLength, Support::SqlTypeMetadata& io_sqlMetadata,
                                                  Support::SqlCTypeMetadata& io_cMetadata);

            virtual Support::kadro_wstring::CaseInsensitiveBehaviour
            GetCaseInsensitiveBehaviourForConnSettings(IConnection& in_connection);

            virtual void SqlBindParameterPreHook(IStatement& in_statement, uint16_t& io_parameter, int16_t& io_ioType,
                                                 int16_t& io_cType, int16_t& io_sqlType, uint64_t& io_columnSize,
                                                 int16_t& io_decimalDigits, void*& io_value, int64_t& io_bufferLength,
                                                 int64_t*& io_lengthOrIndicator);

            virtual void SqlGetDataPreHook(IStatement& in_statement, uint16_t in_column,
                                           Support::SqlTypeMetadata const& in_sqlMetadata,
                                           Support::SqlCData& io_target);

            virtual bool AllowFakeTransactions(IConnection& in_connection);

            /// The text a null catalog argument of a catalog function stands for: the base answers
            /// the current catalog of the statement's connection.
            virtual Support::kadro_wstring GetFilterForNullCatalog(DAZMetadataTableID in_table,
                                                                   IStatement& in_statement);

            virtual bool EnableAutoIPDByDefault(IConnection& in_connection);

            virtual void SQLDescribeParamPostHook(IStatement& in_statement, uint16_t in_parameter, int16_t* io_dataType,
                                                  uint64_t* io_parameterSize, int16_t* io_decimalDigits,
                                                  int16_t* io_nullable, Support::SqlTypeMetadata const& in_metadata);

            virtual bool StrictFowardOnlyCursorOrientation(IConnection& in_connection);

            virtual bool IsLengthKnown(Support::SqlTypeMetadata const& in_metadata);
        };
    }
}

#endif
