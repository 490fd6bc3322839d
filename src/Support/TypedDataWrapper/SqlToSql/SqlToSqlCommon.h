#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_SQLTOSQLCOMMON_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_SQLTOSQLCOMMON_H

// What every SQL-to-SQL converter family shares: the builder template, reaching a value in its
// buffer, the null rule, sizing a variable-length target, writing single-byte text into a
// narrow or wide target, and reading a narrow or wide source as single-byte text.

#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"
#include "Support/TypedDataWrapper/SqlData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        class IWStringConverter;

        /// The builder of one converter class; it reads neither description.
        template <class Cvt>
        AutoPtr<ISqlToSqlConverter> SqlToSqlBuilder(const SqlTypeMetadata&, const SqlTypeMetadata&)
        {
            return AutoPtr<ISqlToSqlConverter>(new Cvt());
        }

        /// The value record held in a value's buffer.
        template <class T>
        T& SqlToSqlValue(SqlData& in_data)
        {
            return *static_cast<T*>(in_data.GetBuffer());
        }

        /// The common null rule: a null source makes the target null (true is returned and the
        /// target is not otherwise touched); otherwise the target's null flag is cleared.
        inline bool SqlToSqlTakeNull(SqlData& in_source, SqlData& io_target)
        {
            if (in_source.IsNull())
            {
                io_target.SetNull(true);
                return true;
            }
            io_target.SetNull(false);
            return false;
        }

        /// Empty outcome.
        inline AutoPtr<ConversionResult> SqlToSqlNoResult()
        {
            return AutoPtr<ConversionResult>();
        }

        /// The process's wide string converter; the platform must be initialised.
        IWStringConverter& SqlToSqlWideConverter();

        /// Bytes of one code unit of the value's encoding.
        uint8_t SqlToSqlUnitBytes(const SqlData& in_data);

        /// Sizes a variable-length value for in_bytes (cut to the 32-bit length) and returns the
        /// room it reports afterwards. An attached buffer throws InvalidOperationException.
        uint32_t SqlToSqlResize(SqlData& io_target, uint64_t in_bytes);

        /// Character targets by the class argument: char* narrow, wchar_t* wide.
        template <class X>
        struct SqlToSqlIsWide : std::is_same<X, wchar_t*>
        {
        };

        /// Writes in_length single-byte characters into a narrow or wide target, sized to hold
        /// exactly them, without terminator; sets the converted length to the bytes of the text.
        /// False (nothing meaningful written) when the target keeps less room than the text.
        bool SqlToSqlPutText(const char* in_text, size_t in_length, SqlData& io_target, bool in_wide);

        template <class X>
        bool SqlToSqlPutText(const char* in_text, size_t in_length, SqlData& io_target)
        {
            return SqlToSqlPutText(in_text, in_length, io_target, SqlToSqlIsWide<X>::value);
        }

        /// Single-byte copy of wide text, one character per code unit and a NUL. m_text is null
        /// when a code unit does not fit in one byte (a character above U+00FF).
        struct AsciiCopy
        {
            std::unique_ptr<char[]> m_text;
            /// Characters including the NUL; 0 on failure.
            size_t m_size = 0;
        };

        /// in_buffer must not be null.
        AsciiCopy ToAsciiString(const void* in_buffer, unsigned int in_lengthInBytes, EncodingType in_encoding);

        /// A character source as single-byte text: narrow text in place, wide text through its
        /// single-byte copy.
        class SqlToSqlSourceText
        {
        public:
            /// False when a wide source holds a character above U+00FF.
            bool Load(SqlData& in_source, bool in_wide);

            const char* Data() const { return m_data; }
            size_t Length() const { return m_length; }

        private:
            AsciiCopy m_copy;
            const char* m_data = nullptr;
            size_t m_length = 0;
        };
    }
}

#endif
