#ifndef KADRO_ODBC_ATTRIBUTES_IATTRIBUTECHANGEDLISTENER_H
#define KADRO_ODBC_ATTRIBUTES_IATTRIBUTECHANGEDLISTENER_H

namespace Kadro
{
    namespace ODBC
    {
        /// Hears of the attributes that the application sets on a store, with the arguments the
        /// application passed.
        class IAttributeChangedListener
        {
        public:
            virtual ~IAttributeChangedListener() {}

            virtual void AttributeChanged(int in_attribute, void* in_value, int in_length) = 0;
        };
    }
}

#endif
