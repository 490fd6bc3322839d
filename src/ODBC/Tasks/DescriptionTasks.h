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

        template <bool W, class H = Statement>
        class SQLDescribeColTask
            : public TaskT<SQLDescribeColTask<W, H>, H, SQLDescribeColTaskParameters<W>, SQL_API_SQLDESCRIBECOL>
        {
        public:
            typedef SQLDescribeColTaskParameters<W> TaskParameters;

            SQLDescribeColTask(H& in_handle, TaskParameters const& in_parameters) :
                TaskT<SQLDescribeColTask, H, TaskParameters, SQL_API_SQLDESCRIBECOL>(in_handle, in_parameters)
            {
                if (!W)
                    return;
                TaskParameters& own = this->m_parameters;
                m_name.Take(own.ColumnName, own.BufferLength, CInterfaceUtilities::WideUnitSize());
                own.NameLengthPtr = &m_cells.nameLength;
                own.DataTypePtr = &m_cells.dataType;
                own.ColumnSizePtr = &m_cells.columnSize;
                own.DecimalDigitsPtr = &m_cells.decimalDigits;
                own.NullablePtr = &m_cells.nullable;
            }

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
                Store(io_p.NameLengthPtr, m_cells.nameLength);
                Store(io_p.DataTypePtr, m_cells.dataType);
                Store(io_p.ColumnSizePtr, m_cells.columnSize);
                Store(io_p.DecimalDigitsPtr, m_cells.decimalDigits);
                Store(io_p.NullablePtr, m_cells.nullable);
                return m_name.HandOver(this->m_handle, result, m_cells.nameLength, 1, io_p.ColumnName,
                                       io_p.BufferLength, false);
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

            OwnedWideOutput m_name;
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
        class SQLColAttributeTask
            : public TaskT<SQLColAttributeTask<W, H>, H, SQLColAttributeTaskParameters<W>, SQL_API_SQLCOLATTRIBUTE>
        {
        public:
            typedef SQLColAttributeTaskParameters<W> TaskParameters;

            SQLColAttributeTask(H& in_handle, TaskParameters const& in_parameters) :
                TaskT<SQLColAttributeTask, H, TaskParameters, SQL_API_SQLCOLATTRIBUTE>(in_handle, in_parameters),
                m_isStringField(false)
            {
                if (!W || !DescriptorHelper::IsStringField(static_cast<int16_t>(in_parameters.FieldIdentifier)))
                    return;
                m_isStringField = true;
                TaskParameters& own = this->m_parameters;
                m_value.Take(own.CharacterAttributePtr, own.BufferLength, 1);
                own.StringLengthPtr = &m_stringLength;
                own.NumericAttributePtr = &m_numeric;
            }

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
                if (!W || !m_isStringField || !WroteOutputs(result))
                    return result;
                if (io_p.StringLengthPtr)
                    *io_p.StringLengthPtr = m_stringLength;
                if (io_p.NumericAttributePtr)
                    *io_p.NumericAttributePtr = m_numeric;
                return m_value.HandOver(this->m_handle, result, m_stringLength, CInterfaceUtilities::WideUnitSize(),
                                        io_p.CharacterAttributePtr, io_p.BufferLength, true);
            }

        private:
            bool m_isStringField;
            OwnedWideOutput m_value;
            SQLSMALLINT m_stringLength = 0;
            SQLLEN m_numeric = 0;
        };
    }
}

#endif
