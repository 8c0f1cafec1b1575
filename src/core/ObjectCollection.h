// A fixed-capacity list of pointers. Every list of objects in the core is one of these: its capacity is set
// at start-up so that nothing is allocated while a measurement runs. Adding beyond the capacity is an error
// of the set-up code, not a reason to grow. The collection never deletes its items; the holder decides.
#pragma once

#include "ZavException.h"

#include <Poco/Format.h>

#include <algorithm>
#include <string>

template <typename T>
class CObjectCollection {
public:
    CObjectCollection() = default;
    virtual ~CObjectCollection() { delete[] items; }

    CObjectCollection(const CObjectCollection&) = delete;
    CObjectCollection& operator=(const CObjectCollection&) = delete;

    // Grows the capacity; items and count stay. Shrinking is refused before anything changes.
    void SetCapacity(int n)
    {
        if (n == capacity)
            return;
        if (n < capacity)
            throw ZavCollectionException(Poco::format("ObjectCollection - invalid size (current :%ld, requested :%ld)",
                                                      static_cast<long>(capacity), static_cast<long>(n)));
        T** grown = new T*[n]();
        if (items != nullptr)
            std::copy(items, items + capacity, grown);
        delete[] items;
        items = grown;
        capacity = n;
    }

    // Stores the item at the next position and returns that position.
    int Add(T* item)
    {
        if (count >= capacity)
            throw ZavCollectionException(
                Poco::format("ObjectCollection - collection overflow (size:%ld)", static_cast<long>(capacity)));
        items[count] = item;
        return count++;
    }

    T* GetAt(int index) const { return (index < 0 || index >= count) ? nullptr : items[index]; }

    // Forgets the items and the array; used by holders that rebuild their list from scratch.
    void Clear()
    {
        delete[] items;
        items = nullptr;
        capacity = 0;
        count = 0;
    }

    T** items = nullptr;
    int capacity = 0;
    int count = 0;
};

// The first item of the list with that name (GetName); null when none has it.
template <typename T>
T* FindByName(const CObjectCollection<T>& list, const std::string& name)
{
    for (int i = 0; i < list.count; ++i)
        if (list.items[i] != nullptr && list.items[i]->GetName() == name)
            return list.items[i];
    return nullptr;
}
