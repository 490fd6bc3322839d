#ifndef KADRO_ODBC_DESCRIPTOR_DESCRIPTORHELPER_H
#define KADRO_ODBC_DESCRIPTOR_DESCRIPTORHELPER_H

#include "Support/AttributeData.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        class ErrorException;
    }

    namespace Support
    {
        class IWarningListener;
        class SqlDataTypeUtilities;
    }

    namespace ODBC
    {
        /// How a descriptor field's value travels through the generic descriptor calls.
        enum DescFieldType
        {
            DESC_FIELD_POINTER = 0,
            DESC_FIELD_WSTRING = 1,
            DESC_FIELD_INT16 = 2,
            DESC_FIELD_UINT16 = 3,
            DESC_FIELD_INT32 = 4,
            DESC_FIELD_UINT32 = 5,
            DESC_FIELD_INTNATIVE = 6,
            DESC_FIELD_UINTNATIVE = 7
        };

        /// Message key of a header field a descriptor kind does not have.
        extern Support::kadro_wstring const OdbcErrDescFieldNotSupported;

        /// Value kinds of the descriptor fields, and conversions between concise types, verbose
        /// types and date/time and interval subcodes.
        class DescriptorHelper
        {
        public:
            static DescFieldType GetFieldType(int16_t in_fieldId, Support::SqlDataTypeUtilities& in_utilities);
            static DescFieldType MapToDescFieldType(Support::AttributeType in_kind);
            static bool IsStringField(int16_t in_fieldId);

            /// Copies a string out to the application in the driver manager's wide encoding; a cut
            /// posts 01004 on the listener when there is one.
            static void ExtractStringData(Support::IWarningListener* in_listener,
                                          Support::kadro_wstring const& in_value, int32_t in_bufferLength,
                                          void* out_buffer, int32_t* out_length, bool in_lengthsInChars);

            static int16_t GetDescTypeFromConciseType(int16_t in_conciseType);
            static int16_t GetIntervalCodeFromConciseType(int16_t in_conciseType);
            static int16_t GetConciseTypeForDatetimeSubcode(int16_t in_subcode);
            static int16_t GetConciseTypeForIntervalSubcode(int16_t in_subcode);
            /// A field and the value to write into it.
            struct TypeFieldWrite
            {
                int16_t m_fieldId;
                int16_t m_value;
            };
            /// What SQLSetDescRec writes for its type and subcode: SQL_DATETIME and SQL_INTERVAL
            /// set the concise type their subcode names (HY021 for a subcode of neither), any
            /// other type is written as SQL_DESC_TYPE.
            static TypeFieldWrite GetRecordTypeField(int16_t in_type, int16_t in_subcode);
            static bool IsDatetimeCode(int16_t in_subcode);
            static bool IsIntervalCode(int16_t in_subcode);
            static int16_t AdaptConciseTypeWithOdbcVersion(int16_t in_conciseType, uint32_t in_odbcVersion);

            /// The header fields of the implementation descriptors (IPD and IRD).
            static bool IsImplementationHeaderField(int16_t in_fieldId);

            /// The name of a descriptor field for trace and log lines; null when it has none.
            static char const* GetFieldName(int16_t in_fieldId);

            /// HY091 with the key (invalid descriptor field identifier).
            [[noreturn]] static void RefuseFieldIdent(char const* in_key = "InvalidDescFieldIdent");
            /// 07009: descriptors have no bookmark record.
            [[noreturn]] static void RefuseBookmark();
            /// The error is HY091 (a copy skips such a field).
            static bool IsInvalidFieldIdent(Support::ErrorException const& in_error);

        private:
            DescriptorHelper() = delete;
        };

        /// A field's value as the generic descriptor calls carry it: in and out of buffers that
        /// need not be aligned, with the value's size as its length.
        namespace DescriptorField
        {
            template <class T>
            T Read(void const* in_value)
            {
                T value;
                std::memcpy(&value, in_value, sizeof(T));
                return value;
            }

            template <class T>
            void Write(void* out_value, int32_t* out_length, T in_value)
            {
                if (nullptr != out_value)
                {
                    std::memcpy(out_value, &in_value, sizeof(T));
                }
                if (nullptr != out_length)
                {
                    *out_length = static_cast<int32_t>(sizeof(T));
                }
            }
        }
    }
}

#endif
