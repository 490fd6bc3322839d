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
#include "Tasks/TaskT.h"
#include "Tasks/TaskText.h"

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

        /// The name buffer and cells of a wide form's task, which the wide method writes in place of
        /// the application's outputs (pointed at them when the task is made).
        template <bool W>
        struct DescribeColOutputs
        {
            explicit DescribeColOutputs(SQLDescribeColTaskParameters<W>& io_p)
            {
                if (!W)
                    return;
                name.Take(io_p.ColumnName, io_p.BufferLength, CInterfaceUtilities::WideUnitSize());
                io_p.NameLengthPtr = &nameLength;
                io_p.DataTypePtr = &dataType;
                io_p.ColumnSizePtr = &columnSize;
                io_p.DecimalDigitsPtr = &decimalDigits;
                io_p.NullablePtr = &nullable;
            }

            OwnedWideOutput name;
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT dataType = 0;
            SQLULEN columnSize = 0;
            SQLSMALLINT decimalDigits = 0;
            SQLSMALLINT nullable = 0;
        };

        template <bool W, class H = Statement>
        class SQLDescribeColTask
            : public TaskT<SQLDescribeColTask<W, H>, H, SQLDescribeColTaskParameters<W>, SQL_API_SQLDESCRIBECOL>
        {
        public:
            typedef SQLDescribeColTaskParameters<W> TaskParameters;
            using TaskT<SQLDescribeColTask, H, TaskParameters, SQL_API_SQLDESCRIBECOL>::TaskT;

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_p)
            {
                if (W)
                {
                    return in_handle.SQLDescribeColW(in_p.ColumnNumber, in_p.ColumnName, in_p.BufferLength,
                                                     in_p.NameLengthPtr, in_p.DataTypePtr, in_p.ColumnSizePtr,
                                                     in_p.DecimalDigitsPtr, in_p.NullablePtr);
                }
                if (in_p.ColumnName && (in_p.BufferLength < 0))
                    return PostInvalidLength(HandleTraits<H>::GetDiagManager(in_handle));
                if (in_p.ColumnName)
                    CheckWideOutputSize(CInterfaceUtilities::WideMaxUnitsPerCodePoint(), in_p.BufferLength,
                                        "SQLDescribeCol");
                return CallWithAnsiOutput(in_handle, in_p.ColumnName, in_p.BufferLength, false, in_p.NameLengthPtr,
                                          [&](void* out_name, SQLSMALLINT in_bufferLength)
                                          {
                                              return in_handle.SQLDescribeColW(in_p.ColumnNumber, out_name,
                                                                               in_bufferLength, in_p.NameLengthPtr,
                                                                               in_p.DataTypePtr, in_p.ColumnSizePtr,
                                                                               in_p.DecimalDigitsPtr, in_p.NullablePtr);
                                          });
            }

            /// The completing poll: the task's cells and name go to the poll's own outputs.
            SQLRETURN GetResults(TaskParameters& io_p)
            {
                const SQLRETURN result = this->GetReturnCode();
                if (!W || !WroteOutputs(result))
                    return result;
                Store(io_p.NameLengthPtr, m_own.nameLength);
                Store(io_p.DataTypePtr, m_own.dataType);
                Store(io_p.ColumnSizePtr, m_own.columnSize);
                Store(io_p.DecimalDigitsPtr, m_own.decimalDigits);
                Store(io_p.NullablePtr, m_own.nullable);
                return m_own.name.HandOver(this->m_handle, result, m_own.nameLength, 1, io_p.ColumnName,
                                           io_p.BufferLength, false);
            }

        private:
            template <typename T>
            static void Store(T* out_target, T in_value)
            {
                if (out_target)
                    *out_target = in_value;
            }

            DescribeColOutputs<W> m_own{this->m_parameters};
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

        /// The text buffer, length and number of a wide form's task for a string field, which the
        /// wide method writes in place of the application's outputs (pointed at them when the task
        /// is made).
        template <bool W>
        struct ColAttributeOutputs
        {
            explicit ColAttributeOutputs(SQLColAttributeTaskParameters<W>& io_p) :
                isStringField(W && DescriptorHelper::IsStringField(static_cast<int16_t>(io_p.FieldIdentifier)))
            {
                if (!isStringField)
                    return;
                value.Take(io_p.CharacterAttributePtr, io_p.BufferLength, 1);
                io_p.StringLengthPtr = &stringLength;
                io_p.NumericAttributePtr = &numeric;
            }

            const bool isStringField;
            OwnedWideOutput value;
            SQLSMALLINT stringLength = 0;
            SQLLEN numeric = 0;
        };

        template <bool W, class H = Statement>
        class SQLColAttributeTask
            : public TaskT<SQLColAttributeTask<W, H>, H, SQLColAttributeTaskParameters<W>, SQL_API_SQLCOLATTRIBUTE>
        {
        public:
            typedef SQLColAttributeTaskParameters<W> TaskParameters;
            using TaskT<SQLColAttributeTask, H, TaskParameters, SQL_API_SQLCOLATTRIBUTE>::TaskT;

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_p)
            {
                if (W || !DescriptorHelper::IsStringField(static_cast<int16_t>(in_p.FieldIdentifier)))
                {
                    return in_handle.SQLColAttributeW(in_p.ColumnNumber, in_p.FieldIdentifier,
                                                      in_p.CharacterAttributePtr, in_p.BufferLength,
                                                      in_p.StringLengthPtr, in_p.NumericAttributePtr);
                }
                if (in_p.BufferLength < 0)
                    return PostInvalidLength(HandleTraits<H>::GetDiagManager(in_handle));
                if (in_p.CharacterAttributePtr)
                    CheckWideOutputSize(4, in_p.BufferLength, "SQLColAttribute");
                return CallWithAnsiOutput(
                    in_handle, in_p.CharacterAttributePtr, in_p.BufferLength, true, in_p.StringLengthPtr,
                    [&](void* out_value, SQLSMALLINT in_bufferLength)
                    {
                        const SQLRETURN result =
                            in_handle.SQLColAttributeW(in_p.ColumnNumber, in_p.FieldIdentifier, out_value,
                                                       in_bufferLength, in_p.StringLengthPtr, in_p.NumericAttributePtr);
                        // The wide method counts bytes; the application is told
                        // characters.
                        BytesToUnits(in_p.StringLengthPtr);
                        return result;
                    });
            }

            /// The completing poll: for a string field the task's length, number and text go to the
            /// poll's own outputs (lengths in bytes).
            SQLRETURN GetResults(TaskParameters& io_p)
            {
                const SQLRETURN result = this->GetReturnCode();
                if (!W || !m_own.isStringField || !WroteOutputs(result))
                    return result;
                if (io_p.StringLengthPtr)
                    *io_p.StringLengthPtr = m_own.stringLength;
                if (io_p.NumericAttributePtr)
                    *io_p.NumericAttributePtr = m_own.numeric;
                return m_own.value.HandOver(this->m_handle, result, m_own.stringLength,
                                            CInterfaceUtilities::WideUnitSize(), io_p.CharacterAttributePtr,
                                            io_p.BufferLength, true);
            }

        private:
            ColAttributeOutputs<W> m_own{this->m_parameters};
        };
    }
}

#endif
