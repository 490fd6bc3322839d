#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVDATESTYLE_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVDATESTYLE_H

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The DateStyle the server reports (ParameterStatus), as far as reading its dates goes:
        /// the form it writes dates and timestamps in, and the order of day and month. Packed into
        /// one byte (Code) so that a session can keep it in an atomic.
        struct ZEVDateStyle
        {
            enum Form : uint8_t
            {
                ISO = 0,
                SQL = 1,
                POSTGRES = 2,
                GERMAN = 3,
                /// A form the driver does not know.
                OTHER = 4
            };
            enum Order : uint8_t
            {
                MDY = 0,
                DMY = 1,
                YMD = 2
            };

            Form m_form = ISO;
            Order m_order = MDY;

            /// The reported text ("German, DMY"); null or empty is PostgreSQL's default, "ISO, MDY".
            static ZEVDateStyle FromReport(char const* in_reported);
            static ZEVDateStyle FromCode(uint8_t in_code);
            uint8_t Code() const { return static_cast<uint8_t>(m_form | (m_order << 4)); }

            bool IsIso() const { return ISO == m_form; }
            /// The SQL and Postgres forms put the day first under DMY; German always does.
            bool DayFirst() const { return DMY == m_order; }
            /// As the server reports it ("SQL, DMY").
            std::string Name() const;
        };

    }
}

#endif
