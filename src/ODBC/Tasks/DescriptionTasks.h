#ifndef KADRO_ODBC_TASKS_DESCRIPTIONTASKS_H
#define KADRO_ODBC_TASKS_DESCRIPTIONTASKS_H

// The task classes of SQLDescribeCol and SQLColAttribute. Their ANSI forms convert the name or
// string attribute back into the application's encoding; their wide forms, made as task objects,
// write into buffers and cells of their own and hand them over on the completing poll
// (GetResults), so a pool thread never writes into the application's buffers after the call has
// returned SQL_STILL_EXECUTING.

#include "CInterface/AnsiConversion.h"
#include "CInterface/CInterfaceUtilities.h"
#include "Descriptor/DescriptorHelper.h"
#include "Tasks/StatementTasks.h"

#include <algorithm>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// The size of the wide buffer of an ANSI output of in_bufferLength: in_perUnit wide units
        /// (or bytes) per ANSI byte; more than a 16-bit length holds fails with "NumberCastError".
        inline void CheckWideOutputSize(int in_perUnit, SQLSMALLINT in_bufferLength, char const* in_functionName)
        {
            const unsigned long long size =
                static_cast<unsigned long long>(in_perUnit) * static_cast<unsigned long long>(in_bufferLength);
            kadro_number_cast_throw<short, unsigned long long>(size, in_functionName, "CInterface/CInterface",
                                                               __LINE__);
        }

        template <bool W>
        struct SQLDescribeColTaskParameters
        {
            SQLUSMALLINT ColumnNumber;
            typename TaskChar<W>::Type* ColumnName;
            SQLSMALLINT BufferLength;
            SQLSMALLINT* NameLengthPtr;
            SQLSMALLINT* DataTypePtr;
            SQLULEN* ColumnSizePtr;
            SQLSMALLINT* DecimalDigitsPtr;
            SQLSMALLINT* NullablePtr;
        };

        template <bool W, class H = Statement>
        class SQLDescribeColTask : public StatementTaskT<SQLDescribeColTask<W, H>, H>
        {
        public:
            typedef H HandleType;
            typedef SQLDescribeColTaskParameters<W> TaskParameters;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLDESCRIBECOL;
            static const int32_t ASYNC_POSITION = 5;
            static constexpr char const* NAME = "SQLDescribeColTask";

            SQLDescribeColTask(H& in_handle, TaskParameters const& in_parameters) :
                StatementTaskT<SQLDescribeColTask, H>(in_handle), m_parameters(in_parameters),
                m_bufferLength(in_parameters.BufferLength)
            {
                if (!W)
                    return;
                if (m_parameters.ColumnName && (m_parameters.BufferLength > 0))
                {
                    m_name.assign(static_cast<size_t>(m_parameters.BufferLength) * CInterfaceUtilities::WideUnitSize(),
                                  0);
                    m_parameters.ColumnName = reinterpret_cast<typename TaskChar<W>::Type*>(m_name.data());
                }
                else
                {
                    m_parameters.ColumnName = nullptr;
                }
                m_parameters.NameLengthPtr = &m_cells.nameLength;
                m_parameters.DataTypePtr = &m_cells.dataType;
                m_parameters.ColumnSizePtr = &m_cells.columnSize;
                m_parameters.DecimalDigitsPtr = &m_cells.decimalDigits;
                m_parameters.NullablePtr = &m_cells.nullable;
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_p)
            {
                if (W)
                {
                    return in_handle.SQLDescribeColW(in_p.ColumnNumber, in_p.ColumnName, in_p.BufferLength,
                                                     in_p.NameLengthPtr, in_p.DataTypePtr, in_p.ColumnSizePtr,
                                                     in_p.DecimalDigitsPtr, in_p.NullablePtr);
                }
                DiagManager& diagnostics = HandleTraits<H>::GetDiagManager(in_handle);
                if (in_p.ColumnName && (in_p.BufferLength < 0))
                    return PostInvalidLength(diagnostics);
                if (in_p.ColumnName)
                    CheckWideOutputSize(CInterfaceUtilities::WideMaxUnitsPerCodePoint(), in_p.BufferLength,
                                        "SQLDescribeCol");
                AnsiOutput name(in_p.ColumnName, in_p.BufferLength, false);
                const SQLRETURN result = in_handle.SQLDescribeColW(
                    in_p.ColumnNumber, name.Data(), static_cast<SQLSMALLINT>(name.WideLength()), in_p.NameLengthPtr,
                    in_p.DataTypePtr, in_p.ColumnSizePtr, in_p.DecimalDigitsPtr, in_p.NullablePtr);
                return name.Finish(result, in_p.NameLengthPtr, diagnostics,
                                   HandleTraits<H>::GetAppCharEncoding(in_handle));
            }

            SQLRETURN RunBody() { return DoSynchronously(this->m_handle, m_parameters); }

            /// The completing poll: the task's cells and name go to the poll's own outputs.
            SQLRETURN GetResults(TaskParameters& io_p)
            {
                SQLRETURN result = this->GetReturnCode();
                if (!W || !(SQL_SUCCEEDED(result) || (SQL_NEED_DATA == result)))
                    return result;
                Store(io_p.NameLengthPtr, m_cells.nameLength);
                Store(io_p.DataTypePtr, m_cells.dataType);
                Store(io_p.ColumnSizePtr, m_cells.columnSize);
                Store(io_p.DecimalDigitsPtr, m_cells.decimalDigits);
                Store(io_p.NullablePtr, m_cells.nullable);
                if (m_name.empty())
                    return result;
                bool truncated = false;
                const int length = std::min<int>(m_cells.nameLength, m_bufferLength - 1);
                CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(m_name, length, io_p.ColumnName,
                                                                       io_p.BufferLength, false, truncated, true);
                if (truncated && (io_p.BufferLength < m_bufferLength))
                {
                    HandleTraits<H>::GetDiagManager(this->m_handle)
                        .PostWarning(Support::DIAG_01004, Support::ODBC_ERROR, "StrRightTruncWarn", -1, -1);
                    if (SQL_SUCCESS == result)
                        result = SQL_SUCCESS_WITH_INFO;
                }
                return result;
            }

        private:
            template <typename T>
            static void Store(T* out_target, T in_value)
            {
                if (out_target)
                    *out_target = in_value;
            }

            struct Cells
            {
                SQLSMALLINT nameLength = 0;
                SQLSMALLINT dataType = 0;
                SQLULEN columnSize = 0;
                SQLSMALLINT decimalDigits = 0;
                SQLSMALLINT nullable = 0;
            };

            TaskParameters m_parameters;
            SQLSMALLINT m_bufferLength;
            std::vector<unsigned char> m_name;
            Cells m_cells;
        };

        template <bool W>
        struct SQLColAttributeTaskParameters
        {
            SQLUSMALLINT ColumnNumber;
            SQLUSMALLINT FieldIdentifier;
            SQLPOINTER CharacterAttributePtr;
            SQLSMALLINT BufferLength;
            SQLSMALLINT* StringLengthPtr;
            SQLLEN* NumericAttributePtr;
        };

        template <bool W, class H = Statement>
        class SQLColAttributeTask : public StatementTaskT<SQLColAttributeTask<W, H>, H>
        {
        public:
            typedef H HandleType;
            typedef SQLColAttributeTaskParameters<W> TaskParameters;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLCOLATTRIBUTE;
            static const int32_t ASYNC_POSITION = 1;
            static constexpr char const* NAME = "SQLColAttributeTask";

            SQLColAttributeTask(H& in_handle, TaskParameters const& in_parameters) :
                StatementTaskT<SQLColAttributeTask, H>(in_handle), m_parameters(in_parameters),
                m_bufferLength(in_parameters.BufferLength), m_isStringField(false)
            {
                if (!W || !DescriptorHelper::IsStringField(static_cast<int16_t>(in_parameters.FieldIdentifier)))
                    return;
                m_isStringField = true;
                if (m_parameters.CharacterAttributePtr && (m_parameters.BufferLength > 0))
                {
                    m_value.assign(static_cast<size_t>(m_parameters.BufferLength), 0);
                    m_parameters.CharacterAttributePtr = m_value.data();
                }
                else
                {
                    m_parameters.CharacterAttributePtr = nullptr;
                }
                m_parameters.StringLengthPtr = &m_stringLength;
                m_parameters.NumericAttributePtr = &m_numeric;
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_p)
            {
                if (W || !DescriptorHelper::IsStringField(static_cast<int16_t>(in_p.FieldIdentifier)))
                {
                    return in_handle.SQLColAttributeW(in_p.ColumnNumber, in_p.FieldIdentifier,
                                                      in_p.CharacterAttributePtr, in_p.BufferLength,
                                                      in_p.StringLengthPtr, in_p.NumericAttributePtr);
                }
                DiagManager& diagnostics = HandleTraits<H>::GetDiagManager(in_handle);
                if (in_p.BufferLength < 0)
                    return PostInvalidLength(diagnostics);
                if (in_p.CharacterAttributePtr)
                    CheckWideOutputSize(4, in_p.BufferLength, "SQLColAttribute");
                AnsiOutput value(in_p.CharacterAttributePtr, in_p.BufferLength, true);
                const SQLRETURN result = in_handle.SQLColAttributeW(
                    in_p.ColumnNumber, in_p.FieldIdentifier, value.Data(), static_cast<SQLSMALLINT>(value.WideLength()),
                    in_p.StringLengthPtr, in_p.NumericAttributePtr);
                // The wide method counts bytes; the application is told characters.
                if (in_p.StringLengthPtr)
                    *in_p.StringLengthPtr =
                        static_cast<SQLSMALLINT>(*in_p.StringLengthPtr / CInterfaceUtilities::WideUnitSize());
                return value.Finish(result, in_p.StringLengthPtr, diagnostics,
                                    HandleTraits<H>::GetAppCharEncoding(in_handle));
            }

            SQLRETURN RunBody() { return DoSynchronously(this->m_handle, m_parameters); }

            /// The completing poll: for a string field the task's length, number and text go to the
            /// poll's own outputs (lengths in bytes).
            SQLRETURN GetResults(TaskParameters& io_p)
            {
                SQLRETURN result = this->GetReturnCode();
                if (!W || !m_isStringField || !(SQL_SUCCEEDED(result) || (SQL_NEED_DATA == result)))
                    return result;
                if (io_p.StringLengthPtr)
                    *io_p.StringLengthPtr = m_stringLength;
                if (io_p.NumericAttributePtr)
                    *io_p.NumericAttributePtr = m_numeric;
                if (m_value.empty())
                    return result;
                bool truncated = false;
                const int unit = CInterfaceUtilities::WideUnitSize();
                const int length = std::min<int>(m_stringLength, m_bufferLength - unit);
                CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(m_value, length, io_p.CharacterAttributePtr,
                                                                       io_p.BufferLength, true, truncated, true);
                if (truncated && (io_p.BufferLength < m_bufferLength))
                {
                    HandleTraits<H>::GetDiagManager(this->m_handle)
                        .PostWarning(Support::DIAG_01004, Support::ODBC_ERROR, "StrRightTruncWarn", -1, -1);
                    if (SQL_SUCCESS == result)
                        result = SQL_SUCCESS_WITH_INFO;
                }
                return result;
            }

        private:
            TaskParameters m_parameters;
            SQLSMALLINT m_bufferLength;
            bool m_isStringField;
            std::vector<unsigned char> m_value;
            SQLSMALLINT m_stringLength = 0;
            SQLLEN m_numeric = 0;
        };
    }
}

#endif
