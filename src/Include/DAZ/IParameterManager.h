#ifndef KADRO_DAZ_IPARAMETERMANAGER_H
#define KADRO_DAZ_IPARAMETERMANAGER_H

namespace Kadro
{
    namespace DAZ
    {
        class IParameterSource;

        /// Where a query executor describes the parameters it found (the ODBC layer's implementation
        /// parameter descriptor).
        class IParameterManager
        {
        public:
            virtual ~IParameterManager() {}

            /// The parameter with that number (from 1), made when absent; owned by the manager and
            /// valid until PopulateParameters returns.
            virtual IParameterSource* RegisterParameter(unsigned short in_paramNumber) = 0;
        };

        /// Through which a query executor revises parameters described earlier.
        class IParameterModifier
        {
        public:
            virtual ~IParameterModifier() {}

            /// The parameter, or null when there is none with that number; owned by the modifier and
            /// valid until UpdateParameters returns.
            virtual IParameterSource* GetParameter(unsigned short in_paramNumber) = 0;
        };
    }
}

#endif
