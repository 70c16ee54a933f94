// The owner pointer of the parts of a driver object (instruments, the engine, the event sink):
// the ModuleContext they serve, which outlives them.
#pragma once

#include <atomic>

namespace probedrive {

class ModuleContext;

class OwnerLink {
public:
    virtual ~OwnerLink() = default;
    virtual void SetOwner(ModuleContext* owner) { m_owner.store(owner); }
    ModuleContext* GetOwner() const { return m_owner.load(); }

private:
    std::atomic<ModuleContext*> m_owner{nullptr};
};

}  // namespace probedrive
