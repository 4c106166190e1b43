/*
 * Adapts the library's registered controls to Qt Designer. The plugin's constructor lets the
 * package register its controls and then wraps each one in a ControlWidget. A wrapper answers
 * Designer's questions from its own copy of the registration and creates widgets through the
 * registered factory.
 */
#include "ControlsDesignerPlugin.h"

#include "P_trw_test_xe.h"
#include "Registration.h"

#include <QMetaObject>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

namespace {

class ControlWidget : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    ControlWidget(const TRegisteredComponent& component, QObject* parent) : QObject(parent), m_component(component) {}

    QString name() const override { return QString::fromLatin1(m_component.Class.MetaObject->className()); }
    QString group() const override { return m_component.Page; }
    QString toolTip() const override { return name(); }
    QString whatsThis() const override { return name(); }
    QString includeFile() const override { return m_component.Class.IncludeFile; }
    QIcon icon() const override { return {}; }
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* parent) override { return m_component.Class.Create(parent); }
    bool isInitialized() const override { return m_initialized; }
    void initialize(QDesignerFormEditorInterface*) override { m_initialized = true; }

private:
    TRegisteredComponent m_component;
    bool m_initialized = false;
};

}  // namespace

ControlsDesignerPlugin::ControlsDesignerPlugin(QObject* parent) : QObject(parent)
{
    // Has to come before the loop, which reads the registered list just once: a control registered
    // later gets no wrapper. The plugin is the parent of the wrappers and deletes them with
    // itself.
    P_trw_test_xe::RegisterPackage();
    for (const TRegisteredComponent& component : RegisteredComponents())
        m_widgets.append(new ControlWidget(component, this));
}

QList<QDesignerCustomWidgetInterface*> ControlsDesignerPlugin::customWidgets() const { return m_widgets; }

#include "ControlsDesignerPlugin.moc"
