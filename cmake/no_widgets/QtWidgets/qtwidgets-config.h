// Every Qt Widgets header includes this file first. The layers below the views (core, platform,
// api, market, broker, strategy language, texts, chart model, app state) see this copy ahead of
// Qt's, so a Widgets include there stops the build here.
#error "App state must not include Qt Widgets: move the widget to a view (a ui/ folder), or send an intent to one."
