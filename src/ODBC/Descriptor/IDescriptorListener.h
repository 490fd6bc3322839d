#ifndef KADRO_ODBC_DESCRIPTOR_IDESCRIPTORLISTENER_H
#define KADRO_ODBC_DESCRIPTOR_IDESCRIPTORLISTENER_H

namespace Kadro
{
    namespace ODBC
    {
        class Descriptor;

        /// A user of an explicit descriptor, told when the application frees it.
        class IDescriptorListener
        {
        public:
            virtual ~IDescriptorListener() {}

            virtual void DropDescriptor(Descriptor* in_descriptor) = 0;
        };
    }
}

#endif
