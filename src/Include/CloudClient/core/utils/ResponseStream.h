#ifndef KIV_CLOUDCLIENT_CORE_UTILS_RESPONSESTREAM_H
#define KIV_CLOUDCLIENT_CORE_UTILS_RESPONSESTREAM_H

// Where response bodies are collected: by default a string buffer in memory.

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

namespace Kiv
{
    /// A callable that returns a new, caller-owned stream made with Kiv::New.
    using IOStreamFactory = std::function<std::iostream*()>;

    namespace Utils
    {
        namespace Stream
        {
            /// Owns the one stream its factory returned.
            class ResponseStream
            {
            public:
                ResponseStream() = default;
                explicit ResponseStream(const IOStreamFactory& in_factory);
                ResponseStream(ResponseStream&& in_other) noexcept;
                ResponseStream& operator=(ResponseStream&& in_other) noexcept;
                ResponseStream(const ResponseStream&) = delete;
                ResponseStream& operator=(const ResponseStream&) = delete;
                ~ResponseStream();

                /// The stream; callers check for null when the factory may fail.
                std::iostream& GetUnderlyingStream() const { return *m_underlyingStream; }
                std::iostream* GetStreamPointer() const { return m_underlyingStream; }

            private:
                void Release();
                std::iostream* m_underlyingStream = nullptr;
            };

            /// A read/write stream that owns its buffer.
            class DefaultUnderlyingStream : public std::iostream
            {
            public:
                explicit DefaultUnderlyingStream(std::unique_ptr<std::streambuf> in_buffer);
                ~DefaultUnderlyingStream() override;

            private:
                std::unique_ptr<std::streambuf> m_buffer;
            };

            /// A DefaultUnderlyingStream over an empty string buffer, or null.
            std::iostream* DefaultResponseStreamFactoryMethod();
        }
    }
}

#endif
