/********************************************************************************
 * Morvane SOAPClient machine generated ScriptModule
 *
 *         WSDL: http://127.0.0.1:PORT/wsdl
 *  Create Date: DATE
 */

/****************************************
 * Types
 */

function Summary()
{
	this.count = 0;
	this.mean = 0.0;
	this.allPositive = false;
}

/****************************************
 * Event handler for invokeMethodAsync
 */
function onMethodComplete(service, method, result, data)
{
	data[0](result,null,data[1]);
}
function onMethodError(service, method, errorText, data)
{
	data[0](null,errorText,data[1]);
}
