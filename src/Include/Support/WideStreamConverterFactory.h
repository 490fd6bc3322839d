#ifndef KADRO_SUPPORT_WIDESTREAMCONVERTERFACTORY_H
#define KADRO_SUPPORT_WIDESTREAMCONVERTERFACTORY_H

#include "Support/IWStreamConverter.h"

namespace Kadro
{
    namespace Support
    {
        /// Chooses the stream converter class for a pair of encodings: a byte copy, the built-in
        /// converters (while allowed) or ICU.
        class WideStreamConverterFactory : public IWStreamConverterFactory
        {
        public:
            explicit WideStreamConverterFactory(bool in_useKdconv);
            ~WideStreamConverterFactory() override;

            /// Converters already made keep their class.
            void SetUseKdconv(bool in_useKdconv) override;

            IWStreamConverter* MakeNewWStreamConverter(EncodingType in_source, EncodingType in_target,
                                                       bool in_isNulTerminated) override;

        private:
            bool m_useKdconv;
        };
    }
}

#endif
