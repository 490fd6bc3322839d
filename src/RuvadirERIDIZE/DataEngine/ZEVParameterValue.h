#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERVALUE_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERVALUE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// One parameter value as the C-to-SQL conversion leaves it: the ODBC SQL type and the
        /// bytes of the SQL value. Character values are UTF-8, binary values their raw bytes, and
        /// every other type its character form (the driver's values of those types keep text).
        struct ZEVParameterValue
        {
            int16_t m_sqlType;
            bool m_isNull;
            std::string m_data;

            static ZEVParameterValue Null(int16_t in_sqlType) { return ZEVParameterValue{in_sqlType, true, {}}; }
            static ZEVParameterValue Of(int16_t in_sqlType, std::string in_data)
            {
                return ZEVParameterValue{in_sqlType, false, std::move(in_data)};
            }
        };

        /// The values of one parameter set, position 0 for marker $1.
        typedef std::vector<ZEVParameterValue> ZEVParameterSet;

        /// Refuses (54000, "ZEVParameterTooLong") the value at in_position (from 0) when its form as
        /// sent, in_length bytes, is longer than one message to the server may be: checked before
        /// that form is made, so a value several times the limit costs no memory for it.
        void ZEVCheckSentLength(std::size_t in_length, std::size_t in_position);

        /// The lists a statement's executions bind their values in (ZEVBoundParameters), kept by
        /// the statement between one executor and the next, so a text run once finds them made.
        struct ZEVBoundLists
        {
            std::vector<std::string> m_storage;
            std::vector<char const*> m_values;
            std::vector<int> m_formats;
            std::vector<unsigned int> m_types;
        };
    }
}

#endif
