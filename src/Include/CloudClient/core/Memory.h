#ifndef KIV_CLOUDCLIENT_CORE_MEMORY_H
#define KIV_CLOUDCLIENT_CORE_MEMORY_H

// The runtime's allocation entry points. Everything that is not a plain
// language object (byte arrays, response streams, the JSON library's nodes)
// is taken and given back through these two, so that one place decides.

#include <cstddef>
#include <new>
#include <utility>

namespace Kiv
{
    /// A block of in_size bytes from the system allocator, or null. The tag
    /// names the calling area and is otherwise unused.
    void* Malloc(const char* in_tag, std::size_t in_size);

    /// Returns a block taken with Malloc; a null pointer is ignored.
    void Free(void* in_pointer);

    /// An object built in memory from Malloc, or null when none was had.
    template <typename T, typename... Args>
    T* New(const char* in_tag, Args&&... in_args)
    {
        void* memory = Malloc(in_tag, sizeof(T));
        if (!memory)
        {
            return nullptr;
        }
        return new (memory) T(std::forward<Args>(in_args)...);
    }

    /// Destroys an object made by New (through its virtual destructor when it
    /// has one) and frees its memory.
    template <typename T>
    void Delete(T* in_object)
    {
        if (!in_object)
        {
            return;
        }
        // The most derived object starts where the complete object does, which
        // is what Malloc returned.
        void* memory = dynamic_cast<void*>(in_object);
        in_object->~T();
        Free(memory);
    }
}

#endif
