// The base of the loaders: empty operations that the loaders fill in.
#pragma once

class CLoaderBase {
public:
    virtual ~CLoaderBase() = default;

    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    virtual void Reserved5() {}
};
