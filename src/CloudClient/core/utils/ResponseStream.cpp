/*
 * Holds the stream a factory makes and deletes it exactly once, passing ownership along on a move.
 * The default factory supplies an in-memory stream that can be written and read back and that owns
 * its own buffer.
 */
#include "CloudClient/core/utils/ResponseStream.h"

#include "CloudClient/core/Memory.h"

namespace Kiv
{
    namespace Utils
    {
        namespace Stream
        {
            // An empty factory leaves the pointer null, which Release accepts.
            ResponseStream::ResponseStream(const IOStreamFactory& in_factory) :
                m_underlyingStream(in_factory ? in_factory() : nullptr)
            {
            }

            ResponseStream::ResponseStream(ResponseStream&& in_other) noexcept :
                m_underlyingStream(in_other.m_underlyingStream)
            {
                in_other.m_underlyingStream = nullptr;
            }

            ResponseStream& ResponseStream::operator=(ResponseStream&& in_other) noexcept
            {
                // Without this test a self-move would delete the stream and keep nothing.
                if (this != &in_other)
                {
                    Release();
                    m_underlyingStream = in_other.m_underlyingStream;
                    in_other.m_underlyingStream = nullptr;
                }
                return *this;
            }

            ResponseStream::~ResponseStream()
            {
                Release();
            }

            void ResponseStream::Release()
            {
                if (m_underlyingStream)
                {
                    m_underlyingStream->flush();
                    // Pairs with Kiv::New, so a custom factory has to allocate its stream the way
                    // the default one does.
                    Kiv::Delete(m_underlyingStream);
                    m_underlyingStream = nullptr;
                }
            }

            // The base is initialised first, so it reads the raw pointer before the move empties
            // in_buffer.
            DefaultUnderlyingStream::DefaultUnderlyingStream(std::unique_ptr<std::streambuf> in_buffer) :
                std::iostream(in_buffer.get()), m_buffer(std::move(in_buffer))
            {
            }

            DefaultUnderlyingStream::~DefaultUnderlyingStream()
            {
                // Members die before the base class, so the base is detached from the buffer
                // before m_buffer frees it.
                rdbuf(nullptr);
            }

            std::iostream* DefaultResponseStreamFactoryMethod()
            {
                std::unique_ptr<std::streambuf> buffer(new std::stringbuf(std::ios_base::in | std::ios_base::out));
                return Kiv::New<DefaultUnderlyingStream>("DefaultResponseStreamFactoryMethod", std::move(buffer));
            }
        }
    }
}
