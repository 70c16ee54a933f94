// CMousePointer: the hourglass for exactly as long as the object lives. Creating one remembers
// the screen's mouse pointer and shows the hourglass (11); its end shows the remembered pointer
// again, on every way out of the routine that holds it. Guards nest.
#pragma once

class CMousePointer {
public:
    CMousePointer();
    ~CMousePointer();
    CMousePointer(const CMousePointer&) = delete;
    CMousePointer& operator=(const CMousePointer&) = delete;

    int OrgMousePointer() const { return m_original; }
    void SetOrgMousePointer(int pointer) { m_original = pointer; }
    // The screen's pointer; setting it changes the screen at once.
    int MousePointer() const;
    void SetMousePointer(int pointer);

private:
    int m_original;
};
