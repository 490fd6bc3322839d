#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERSOURCES_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERSOURCES_H

#include "DataEngine/ZEVParameterValue.h"
#include "Support/EncodingType.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlData;
    }

    namespace DAZ
    {
        class IParameterSource;
    }

    namespace RuvadirERIDIZE
    {
        /// Reads the ODBC layer's parameter sources into the values the session binds: the SQL
        /// type and the bytes of the converted value (character and binary values as they are,
        /// every other type in its character form). Data pushed at execution time is collected
        /// here by parameter number, one value per parameter set in the order the sets were
        /// pushed, and each value is taken by the set read in that order. Values are never traced.
        class ZEVParameterReader
        {
        public:
            /// Appends one pushed piece of the source's value in set in_parameterSet (pieces of one
            /// set join; another set starts the parameter's next value); an unsupported type raises
            /// "ZEVUnknownType" with the type's name and the parameter number.
            void Push(uint64_t in_parameterSet, DAZ::IParameterSource& in_source);

            /// The values of one parameter set in order, taking the pushed values it uses. A
            /// default value raises "ZEVExecuteError" ("Default parameter is not supported."), an
            /// unsupported type "ZEVUnknownType" with the type's name and the position from 1.
            void ReadSet(std::vector<DAZ::IParameterSource*> const& in_sources, ZEVParameterSet& out_values);

            /// One value at position in_position (from 0).
            ZEVParameterValue Read(DAZ::IParameterSource& in_source, std::size_t in_position);

            void ClearPushed()
            {
                // Called after every execution; most push nothing.
                if (!m_pushed.empty())
                {
                    m_pushed.clear();
                }
                if (!m_pushedSet.empty())
                {
                    m_pushedSet.clear();
                }
            }
            bool HasPushed() const
            {
                for (auto const& values : m_pushed)
                {
                    if (!values.second.empty())
                    {
                        return true;
                    }
                }
                return false;
            }

            /// The character form of a value of a type the server reads from text (numbers,
            /// dates, times, GUIDs): the driver's values keep it, standard values are written out.
            static std::string CharacterForm(Support::SqlData& io_value);

            /// UTF-16 or UTF-32 text (in_encoding) in UTF-8, transcoded in_piece bytes at a time
            /// at most, so that a value of any length converts.
            static std::string WideToUtf8(std::string const& in_bytes, Support::EncodingType in_encoding,
                                          std::size_t in_piece = 64u << 20);

        private:
            struct Pushed
            {
                std::string m_chars;
                std::string m_value;
                /// The piece was a NULL (SQLPutData with SQL_NULL_DATA), the value's only one.
                bool m_null = false;
            };

            std::map<uint16_t, std::deque<Pushed>> m_pushed;
            /// The set of each parameter's last pushed piece.
            std::map<uint16_t, uint64_t> m_pushedSet;
        };
    }
}

#endif
