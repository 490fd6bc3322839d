#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERVALUE_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERVALUE_H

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
    }
}

#endif
