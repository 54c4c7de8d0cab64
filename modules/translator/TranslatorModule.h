#pragma once

#include <string>

#include "kernel/module/CommonModule.h"

namespace Brix::Translator::Server
{

/// The first module of the server: its initialisation registers the
/// translator resource (type 7), with the module translator resource chained
/// behind it. It handles no messages.
class CTranslatorModule : public Brix::Common::Module::CCommonModule
{
public:
    std::string GetName() const override { return "CTranslatorModule"; }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    void OnStart() override {}
    bool OnStop(bool) override { return true; }
};

}  // namespace Brix::Translator::Server
